// Settings of the interpreter; the only reader of its WF_ variables.
#pragma once

#include <string>

// WF_WORKLIST_QUERY_TABLE: path of the worklist query table.
std::string siWorklistQueryTable(void);
// WF_WRAPPER_DATA_LINK: the data link sent to every wrapper server.
std::string siWrapperDataLink(void);
