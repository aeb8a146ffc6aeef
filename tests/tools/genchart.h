// Generator of large statechart files in the chart file format, for the
// load benchmark and for load tests: a tree of OR states (up to eight sons
// each) with a default connector in every state that has sons, about two
// labelled arrows per state (to the next sibling and to a state elsewhere
// in the tree), junction paths, events, conditions and integer data items,
// boxes and arrow points.  A few states come before their parent.  The
// same arguments give the same file.
#pragma once

#include <string>

struct GenCounts {
    int states;      // state blocks, the DIAGRAM state included
    int arrows;      // arrow blocks
    int connectors;  // connector blocks
    int dataitems;   // event, condition and data_item blocks
    int transitions; // transitions the reader makes from them
};

// The chart text of a statechart named name with about states states.
std::string genchart(const char *name, int states, GenCounts *counts);
// Writes it to path; false when the file cannot be written.
bool genchartfile(const char *path, const char *name, int states, GenCounts *counts);
