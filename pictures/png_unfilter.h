// Undoing the PNG filters of one row, for the plain-PNG path of png_rows.cpp:
// branch-free, one pixel a step in vector registers (Paeth and Average wait
// on the pixel to the left, so the lanes are a pixel's bytes), None and Up
// whole vectors at a time. The same code is compiled for AVX2, SSE4.1 and
// the x86-64 baseline, and the widest the processor has is used.
#pragma once

#include <cstddef>
#include <cstdint>

// Unfilters Row, Bytes long, filtered with Filter, into Out; Prior is the
// unfiltered row above (zeros above the first), PixelBytes the filters'
// distance to the left neighbour (1, 2, 3, 4, 6 or 8). False for a filter
// type PNG does not have. Nothing is read or written past Bytes.
bool UnfilterPngRow(uint8_t Filter, size_t PixelBytes, const uint8_t* Row, const uint8_t* Prior, size_t Bytes,
                    uint8_t* Out);

// The same for Width pixels of 8-bit RGB (Channels 3) or RGBA (4), in the
// same pass also written to Pixels as B, G, R and alpha (0xFF for RGB).
// Pixels may lie over Row as long as a pixel's 4 bytes end no later than the
// next pixel of Row begins.
bool UnfilterPngRowToBgra(uint8_t Filter, int Channels, const uint8_t* Row, const uint8_t* Prior, size_t Width,
                          uint8_t* Out, uint8_t* Pixels);

enum class PngRowInstructions { Baseline, Sse41, Avx2 };

// The widest instructions this processor has of the three.
PngRowInstructions WidestPngRowInstructions();

// For tests: the row functions run on these instructions from now on. False,
// and nothing changed, when the processor does not have them.
bool UsePngRowInstructions(PngRowInstructions Instructions);
