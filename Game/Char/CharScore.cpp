// Each team's scores over the time slices of a match, for the score chart.
#include "Game/Char/CharCliInt.h"

#include "Base/Os/Assert.h"

#include <bit>

namespace CharScoreDetail {

// The words a message must carry: three per slice and team of the mask, counted in 64 bits.
uint64_t WordsNeeded(uint32_t slices, uint32_t teamMask) {
    // Four slices for the two teams of mask 0b0110 need 3 * 4 * 2 = 24 words. The first factor is
    // widened so that the product cannot wrap and match a small word count.
    return uint64_t(CHAR_SCORES_TEAM) * slices * uint32_t(std::popcount(teamMask));
}

// Team numbers are indexes: if team 5 comes first, the count becomes 6 and teams 0 to 4 keep empty
// series, which CharCliScoreEnumTeams skips.
TArray<CharScoreSlice>& Series(CharCliContext* context, uint32_t team) {
    if (team >= context->scoreSeries.Count())
        context->scoreSeries.SetCount(team + 1);
    return context->scoreSeries[team].slices;
}

}  // namespace CharScoreDetail

void CharCliScoreReset(CharCliContext* context) {
    context->scoreSeries.Clear();
    context->scoreSliceCount = 0;
}

// Replaces the whole chart. Everything is checked before the old series are cleared, so a refused
// message leaves the previous scores intact.
bool CharCliScoreSetAll(uint32_t sliceCount, uint32_t teamMask, uint32_t wordCount, const uint32_t* words) {
    if (sliceCount > CHAR_MAX_SCORE_SLICES)
        return CharCliFail(193, "slice count past the limit");
    if (CharScoreDetail::WordsNeeded(sliceCount, teamMask) != wordCount || (wordCount && !words))
        return CharCliFail(193, "word count does not match the slices and teams");
    CharCliContext* context = CharCliGetContext();
    context->scoreSeries.Clear();
    const uint32_t* next = words;
    // The words are ordered by team from the lowest set bit, then by slice, then by score within
    // the slice.
    for (uint32_t team = 0; team < 32; ++team) {
        if (!(teamMask & (1u << team)))
            continue;
        TArray<CharScoreSlice>& series = CharScoreDetail::Series(context, team);
        series.SetCount(sliceCount);
        for (CharScoreSlice& slice : series)
            for (uint32_t& score : slice.scores)
                score = *next++;
    }
    if (next != words + wordCount)
        AssertFailed("scoreDataCurr == scoreData + scoreCount", __FILE__, __LINE__);
    context->scoreSliceCount = sliceCount;
    return true;
}

// Appends one slice. It must be the next one: with 4 slices held only slice 4 is accepted, so a
// repeated or skipped slice fails.
bool CharCliScoreAddSlice(uint32_t slice, uint32_t teamMask, uint32_t wordCount, const uint32_t* words) {
    CharCliContext* context = CharCliGetContext();
    if (slice != context->scoreSliceCount)
        return CharCliFail(194, "slice out of order");
    if (slice >= CHAR_MAX_SCORE_SLICES)
        return CharCliFail(194, "slice past the limit");
    if (CharScoreDetail::WordsNeeded(1, teamMask) != wordCount || (wordCount && !words))
        return CharCliFail(194, "word count does not match the teams");
    const uint32_t* next = words;
    for (uint32_t team = 0; team < 32; ++team) {
        if (!(teamMask & (1u << team)))
            continue;
        TArray<CharScoreSlice>& series = CharScoreDetail::Series(context, team);
        // A team first named now has no scores before this slice.
        if (series.Count() < slice + 1)
            series.SetCount(slice + 1);
        for (uint32_t& score : series[slice].scores)
            score = *next++;
    }
    if (next != words + wordCount)
        AssertFailed("scoreDataCurr == scoreData + scoreCount", __FILE__, __LINE__);
    // Advances even when the mask leaves a team out, so that team's series can be shorter than the
    // slice count.
    context->scoreSliceCount = slice + 1;
    return true;
}

// Start with index 0; each call returns the next team that has slices and moves index past it.
uint32_t CharCliScoreEnumTeams(uint32_t* index) {
    const CharCliContext* context = CharCliGetContext();
    // Team 0 is no team: when it has a series it answers 0 like the end, and the walk stops there.
    for (uint32_t team = *index; team < context->scoreSeries.Count(); ++team) {
        if (context->scoreSeries[team].slices.Count()) {
            *index = team + 1;
            return team;
        }
    }
    *index = context->scoreSeries.Count();
    return 0;
}

// Appends one score per slice to out and keeps what out already held, so several columns can be
// gathered in one array. The team must lie inside the table; CharCliScoreEnumTeams gives suitable
// ones.
void CharCliScoreGetColumn(uint32_t team, uint32_t column, TArray<uint32_t>* out) {
    ASSERT(out && column < CHAR_SCORES_TEAM);
    const CharCliContext* context = CharCliGetContext();
    if (team >= context->scoreSeries.Count())
        AssertFailed("index < m_count", __FILE__, __LINE__);
    const TArray<CharScoreSlice>& series = context->scoreSeries[team].slices;
    const uint32_t first = out->Count();
    for (const CharScoreSlice& slice : series)
        out->Add(slice.scores[column]);
    if (out->Count() != first + series.Count())
        AssertFailed("scoreDataPtr == scoreData->Term()", __FILE__, __LINE__);
}

uint32_t CharCliScoreSliceCount() {
    return CharCliGetContext()->scoreSliceCount;
}
