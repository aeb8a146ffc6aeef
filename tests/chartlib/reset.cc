/*
 * Puts the chart library's global variables back to fixed start values and hands the function to
 * WF_RESET_EACH_TEST. Pointers are only cleared, never freed, and each table pointer is cleared
 * along with its counters so that the two agree.
 */
#include "reset.h"

#include "../support/eachtest.h"
#include "chartlib/alloc.h"
#include "chartlib/blocks.h"
#include "chartlib/ctoptions.h"
#include "chartlib/error.h"
#include "chartlib/files.h"
#include "chartlib/insert.h"
#include "chartlib/labelscan.h"
#include "chartlib/layout.h"
#include "chartlib/lineread.h"
#include "chartlib/truncate.h"

// Records of earlier tests are left to leak: a fresh allocator table does
// not know them, and nothing of a test outlives it.
void chartlib_reset(void) {
    memdebug = statistics = freedebug = 0;
    memcnt = maxmemusage = 0;
    mems = frees = badfrees = 0;
    memory = nullptr;
    maxmem = 0;

    errfile = nullptr;
    verbose = 0;
    CORVEL_ErrorManagerPtr = nullptr;
    Tessel_ErrorManagerPtr = nullptr;

    workingdir = outputdir = stmdbdir = stmwadir = nullptr;
    paths = nullptr;
    stmfilenames = 0;

    schartnum = achartnum = mchartnum = 0;
    statenum = arrownum = connnum = 0;
    actarrownum = actconnnum = activitynum = modulenum = 0;
    eventnum = condnum = dinum = infoflownum = 0;
    reactionnum = labelnum = minispecnum = 0;
    occurrencenum = notenum = transnum = 0;
    linecount = 0;
    _genno = 0;
    // Unlike the switches above, this one starts at 1. loadfixture() turns it off, and without
    // this line later tests would keep it off.
    chart_flex_debug = 1;

    truncfilename = ctListFileName = nullptr;
    ctListMode = ctCtrlMode = 0;
    ctNewStdErr = ctListFile = nullptr;
    truncatemode = 0;
    truncatelen = 32;
    // The table and its count belong together: new identifiers are numbered from the count, so the
    // next one is IDENT1 again.
    longidents = nullptr;
    longidentnum = 0;

    layoutmode = junctionmode = labelmode = scalemode = numinternals = 0;
    vcgdebug = tracefunctions = tracetransitions = watchvcgbugs = 0;
    httdebug = htt2debug = htf2debug = 0;
}

WF_RESET_EACH_TEST(chartlib_reset);
