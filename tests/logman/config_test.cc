// Configuration file: search order, keys, values and their messages.
#include "lmfixture.h"

// Checks how read_config picks one file for a process, reads its lines and settles modes that do
// not fit together. Each test writes files below dir/cfg, where the base fixture points
// LM_CONFIGPATH, calls read() and compares the log manager's globals and the printed messages.
// reset() restores the globals but leaves the files, so a test that reads several times builds on
// the files it wrote before.
class LmConfig : public LmTest {
protected:
    // A file in the configuration directory.
    void cfg(const std::string &name, const std::string &text) { lm_writefile(dir + "/cfg/" + name, text); }
    std::string read(int t = 7, int i = 20, int p = 1) {
        capture();
        read_config(t, i, p);
        return stop();
    }
};

TEST_F(LmConfig, NoFileKeepsTheDefaults) {
    std::string out = read();
    EXPECT_NE(out.find("ERROR 10035 *** Process: 7 20 1: no file lm***.cfg found"), std::string::npos) << out;
    // The 4 is the length of "/cfg": a directory such as /tmp/wflm.XXXXXX has 16 characters, so
    // the message says 20.
    EXPECT_NE(out.find("\nthe length of the " + dir + "/cfg : " + std::to_string(dir.size() + 4) + "\n"),
              std::string::npos)
        << out;
    // Snapshot logging refuses the default BUFFER on, on a line of its own.
    EXPECT_NE(out.find("ERROR 10032 *** BUFFER = on only works with LOGGING = plb or LOGGING = con.\n"),
              std::string::npos)
        << out;
    EXPECT_EQ(lm_logmode, LM_SNAPSHOT_LOG);
    // reset() left LM_DATABASE here and 0 in lm_economical, so both expected values must come from
    // read_config itself.
    EXPECT_EQ(lm_destination, LM_FILE);
    EXPECT_EQ(lm_buffer, 0);
    EXPECT_EQ(lm_msgmode, 1);
    EXPECT_EQ(lm_economical, 1);
    EXPECT_STREQ(lm_directory, "/tmp");
}

TEST_F(LmConfig, FirstFileOfTheSearchOrderWins) {
    cfg("lm.cfg", "LOGGING = off\n");
    cfg("lm_7.cfg", "LOGGING = plb\n");
    read();
    EXPECT_EQ(lm_logmode, LM_SEQUENTIAL_LOG);
    reset();
    cfg("lm_7_20_1.cfg", "LOGGING = con\nDESTINATION = db\n");
    read();
    EXPECT_EQ(lm_logmode, LM_TOTAL_SEQUENTIAL_LOG);
    // Another partition of the same type falls back to the type's file.
    reset();
    // The file lm_7_20_1.cfg is still there but names partition 1, so partition 2 gets lm_7.cfg
    // and its plb.
    read(7, 20, 2);
    EXPECT_EQ(lm_logmode, LM_SEQUENTIAL_LOG);
    // A name joined with the original platform's backslash is not looked for.
    reset();
    std::remove((dir + "/cfg/lm.cfg").c_str());
    std::remove((dir + "/cfg/lm_7.cfg").c_str());
    // This creates a file in dir itself whose name contains the backslash, not one inside cfg.
    // With lm.cfg gone, nothing is left that fits type 8.
    lm_writefile(dir + "/cfg\\lm_8.cfg", "LOGGING = off\n");
    std::string out = read(8, 1, 1);
    EXPECT_NE(out.find("ERROR 10035"), std::string::npos);
}

TEST_F(LmConfig, KeysAndValues) {
    cfg("lm.cfg",
        "LOGGING = plb\n"
        "  MESSAGES = on\n"
        "BUFFER = on\n"
        "DESTINATION = file\n"
        "DIRECTORY = " + dir + "\n"
        "BENCHMARK = on\n"
        "LOGGING=plb\n"
        "\n"
        "logging = off\n");
    std::string out = read();
    // The last line would have switched logging off if keys ignored case.
    EXPECT_EQ(lm_logmode, LM_SEQUENTIAL_LOG);
    EXPECT_EQ(lm_buffer, 1);
    EXPECT_EQ(lm_msgmode, 2);  // messages collected per step with a buffer
    EXPECT_EQ(lm_destination, LM_FILE);
    EXPECT_EQ(lm_zeitmode, 1);
    EXPECT_STREQ(lm_directory, dir.c_str());
    // Without blanks around the equals sign the whole text counts as the key. Such a line is
    // reported and reading goes on, since the later line with the lower-case key is reported too.
    EXPECT_NE(out.find("ERROR 10036 *** Invalid entry in .cfg-File: LOGGING=plb"), std::string::npos) << out;
    EXPECT_NE(out.find("ERROR 10036 *** Invalid entry in .cfg-File: logging"), std::string::npos);
    // The empty line is a line with an empty key.
    EXPECT_NE(out.find("Invalid entry in .cfg-File: ERROR 10036 *** Invalid entry in .cfg-File: logging"),
              std::string::npos);
}

struct ModeCase {
    const char *file;
    int logmode, destination, buffer, history;
    // Text that must occur in the output, or nullptr if no ERROR may appear at all.
    const char *message;
};

TEST_F(LmConfig, ModeDecisions) {
    // A mode can override other settings: con moves the default file destination to the database,
    // and HISTORY = on turns off into buffered sequential logging to a file. Logging that stays
    // off drops the default buffer silently, while snapshot logging reports it.
    const ModeCase cases[] = {
        {"LOGGING = con\n", LM_TOTAL_SEQUENTIAL_LOG, LM_DATABASE, 1,
         0, "ERROR 10032 *** LOGGING = con does not work with DESTINATION = file"},
        {"LOGGING = off\nHISTORY = on\n", LM_SEQUENTIAL_LOG, LM_FILE, 1, 1, "ERROR 10046 *** \n"},
        {"LOGGING = yes\n", 0, LM_DATABASE, 0, 0,
         "ERROR 10032 *** Invalid option for LOGGING: yes (Valid: plb, con, Con, off)"},
        {"LOGGING = plb\nDESTINATION = tape\n", LM_SEQUENTIAL_LOG, LM_DATABASE, 1, 0,
         "ERROR 10032 *** Invalid option for DESTINATION: tape (Valid: db, file)"},
        {"LOGGING = plb\nHISTORY = maybe\n", LM_SEQUENTIAL_LOG, LM_FILE, 1, 0,
         "ERROR 10032 *** Invalid option for HISTORY: maybe (Valid: on,off)ERROR 10032 *** Invalid option for "
         "HISTORY: maybe (Valid: on, off)"},
        {"LOGGING = off\n", 0, LM_DATABASE, 0, 0, nullptr},
        // The defaults with BUFFER off: snapshots to files, no message.
        {"DIRECTORY = /tmp\nBUFFER = off\n", LM_SNAPSHOT_LOG, LM_FILE, 0, 0, nullptr},
    };
    for (const ModeCase &c : cases) {
        // Without this a value left by the case before could satisfy the checks.
        reset();
        cfg("lm.cfg", c.file);
        std::string out = read();
        SCOPED_TRACE(c.file);
        EXPECT_EQ(lm_logmode, c.logmode);
        EXPECT_EQ(lm_destination, c.destination);
        EXPECT_EQ(lm_buffer, c.buffer);
        EXPECT_EQ(lm_history, c.history);
        // lm_economical is the opposite of lm_history: 1 without history, 0 with it.
        EXPECT_EQ(lm_economical, c.history ? 0 : 1);
        if (c.message) EXPECT_NE(out.find(c.message), std::string::npos) << out;
        else EXPECT_EQ(out.find("ERROR"), std::string::npos) << out;
    }
}
