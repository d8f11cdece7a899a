/*
 * Turns nested task shares into one running value, using a stack of ranges that starts with 0 to
 * 1. Begin starts at the shared base, which End advances, so sibling tasks follow one another;
 * each Begin needs its End.
 */
#include "Engine/Map/Services/MsProgress.h"

#include "Base/Os/Assert.h"

MsProgress::MsProgress(MsProgressCallback callback, void* userData)
    : m_callback(callback), m_userData(userData) {
    m_tasks.Add(Task{0.0f, 1.0f});
}

void MsProgress::Begin(float cost) {
    ASSERT(cost <= 1.0f);
    ASSERT(m_tasks.Count());
    const Task top = m_tasks.Top();
    m_tasks.Add(Task{m_base, m_base + cost * (top.end - top.begin)});
}

void MsProgress::End() {
    ASSERT(m_tasks.Count() > 1);
    // Moving the base lets the next sibling start where this task ended.
    m_current = m_base = m_tasks.Top().end;
    m_tasks.Pop();
    if (m_callback)
        Report(m_current);
}

void MsProgress::Set(float fraction) {
    const Task& top = m_tasks.Top();
    m_current = top.begin + fraction * (top.end - top.begin);
    if (m_callback)
        Report(m_current);
}

void MsProgress::Report(float value) {
    m_lastReported = value;
    m_callback(0, m_userData, value);
}
