// The program's own compressed stream: LZ77 matches against a 32 KiB window, and optionally
// against an older version of the same data, Huffman-coded in blocks. Archive streams and data
// from the servers use it.
#pragma once

#include <cstdint>

// Decodes exactly outputBytes bytes from compressed. Equal sizes mean the data is stored raw and
// is copied. oldSource is the older version that delta streams copy from (may be null when
// oldSourceBytes is 0). Returns false, after logging "CmpDecompress(): corrupt data", for any
// stream that is not a valid encoding of outputBytes bytes; then the output's content is
// unspecified. A stream is read in whole 32-bit words, and its end must meet the output's end: it
// fails when decoding needs a bit past its last whole word (the stream was cut, or is asked for
// more than it holds), and when anything but zero bits is left unread once the output is full
// (asked for less than it holds). The format cannot show an end that falls in the zero bits that
// pad the last word: a stream whose last symbols are coded with zero bits only is still taken at
// a size one such symbol larger or smaller. Up to three bytes after the last whole word are
// ignored.
// The output may overlap neither input.
bool CmpDecompress(void* output, uint32_t outputBytes, const void* compressed, uint32_t compressedBytes,
                   const void* oldSource, uint32_t oldSourceBytes);

// The most bytes that a stream of compressedBytes can decode to. A block makes at most 16 units
// of symbols, each at most a longest match, and a block that holds a match code costs at least the
// counts of its tables and the runs that reach past the literals. Callers check a size from
// outside against it before they allocate.
uint64_t CmpDecodedBytesMax(uint32_t compressedBytes);

// Compresses source into output. *outputBytes is the output buffer's size on entry (at least
// sourceBytes) and the stream's size on return, never above sourceBytes; a result equal to
// sourceBytes means the output holds a raw copy (data that would not shrink by at least 4 bytes).
// An older version of comparable size (half to twice the source's) makes a delta stream. flags
// must be 0. The output may overlap neither input.
void CmpCompress(void* output, uint32_t* outputBytes, const void* source, uint32_t sourceBytes,
                 const void* oldSource, uint32_t oldSourceBytes, uint32_t flags);
// The encoder's version: raised whenever CmpCompress's output for some input changes, so that
// streams kept from an earlier encoder (a server's folder of packed files) are made again.
constexpr uint32_t CMP_ENCODER_VERSION = 1;
