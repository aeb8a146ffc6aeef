// Values of any content go through every log form and come back unchanged:
// line ends, runs of blanks, section headers, any byte, any length.  Lines
// written without escapes still read as they stand.
#include <regex>
#include <string>
#include <vector>

#include "logman/index.h"
#include "logman/restore.h"
#include "logman/snapshot.h"
#include "chartbuild.h"
#include "lmfixture.h"

namespace {

// Writes awkward values through the sequential and the snapshot log, reads them back and expects
// the same bytes. The list holds texts that look like log records or section headers, so a writer
// that let a line end through would create extra records or change another section. LmValues sets
// the mode globals, writes, closes the log and then switches to recovery mode before it reads.
// Further cases feed handwritten lines straight to the file reader.
std::vector<std::string> tricky_values() {
    std::string bytes;
    // Byte 0 is left out because the values are passed on as C strings, where it would end the
    // text.
    for (int c = 1; c < 256; ++c) bytes += static_cast<char>(c);
    std::string big(100000, 'x');
    big[500] = '\n';
    return {
        "",
        "two  words",
        "  leading and trailing  ",
        "line\nend",
        "1000 99 1 X INTEGER 0 7",
        "x\n1000 99 1 X INTEGER 0 7",
        "\n\n#integers\n0 99\n",
        "#step 9",
        "a=b#c",
        "back\\slash \\n kept",
        "cr\r\nlf\\",
        "\n",
        bytes,
        big,
    };
}

class LmValues : public LmRunTest {
protected:
    void SetUp() override {
        LmTest::SetUp();
        start_run("N", "S");
    }

    // Steps that each set S to one value and N to its number, then every
    // record read back through the sequential reader of the destination.
    std::vector<std::string> sequential_round_trip(int destination, int buffer) {
        lm_logmode = LM_SEQUENTIAL_LOG;
        lm_destination = destination;
        lm_buffer = buffer;
        lm_msgmode = 0;
        lm_seq_init();
        std::vector<std::string> values = tricky_values();
        for (size_t i = 0; i < values.size(); ++i) {
            // Each pass commits two records, the string first and its index second; interleaved()
            // builds the expected list in that order.
            lm_begin();
            lm_log_string(str, values[i].c_str());
            lm_log_integer(num, static_cast<int32_t>(i));
            lm_commit();
        }
        // Closing writes out what stdio still holds, so the reader finds complete records in the
        // buffered case too. The pointer is cleared because the stream is gone.
        if (logfile) std::fclose(logfile);
        logfile = nullptr;
        lm_recmode = LM_SEQUENTIAL_LOG;
        // Recovery reads up to the step that the writer has just reached.
        lm_last_step = lm_wfstep;
        lm_seq_recovery_init();
        std::vector<std::string> got;
        char phase;
        std::string value;
        int32_t typ, id, time, lsn;
        while (lm_seq_get_logsatz(&phase, &typ, &id, &value, &time, &lsn) != -1) got.push_back(value);
        // Only the file destination leaves a stream to close.
        if (destination == LM_FILE) std::fclose(get_logfile_ptr());
        return got;
    }
};

// Puts each value's index behind it: the values a and b give a, 0, b, 1. A forged or lost record
// changes the length or shifts what follows, so comparing the whole lists finds it. The 14 tricky
// values give 28 entries.
std::vector<std::string> interleaved(const std::vector<std::string> &values) {
    std::vector<std::string> out;
    for (size_t i = 0; i < values.size(); ++i) {
        out.push_back(values[i]);
        out.push_back(std::to_string(i));
    }
    return out;
}

TEST_F(LmValues, SequentialLogGivesEveryValueBackAndNoForgedRecord) {
    const struct {
        const char *name;
        int destination, buffer;
    } cases[] = {{"file", LM_FILE, 0}, {"file buffered", LM_FILE, 1}, {"table", LM_DATABASE, 0}};
    for (const auto &c : cases) {
        reset();
        lm_wftype = 7, lm_wfid = 20, lm_pid = 1, lm_initmode = 0, lm_msgmode = 0;
        std::snprintf(lm_directory, sizeof lm_directory, "%s", dir.c_str());
        // Rows of an earlier case would otherwise be read back as records of this one.
        esql_exec("delete from WFLOG");
        esql_commit();
        EXPECT_EQ(sequential_round_trip(c.destination, c.buffer), interleaved(tricky_values())) << c.name;
    }
}

TEST_F(LmValues, SnapshotFileGivesStringsAndUserDataBack) {
    lm_logmode = LM_SNAPSHOT_LOG;
    lm_destination = LM_FILE;
    lm_msgmode = 0;
    std::vector<std::string> values = tricky_values();
    for (const std::string &v : values) {
        lm_snp_log_string(0, v.c_str());
        lm_set_user_data_in_list(3, v.c_str());
        // One of the values contains an integers section that sets item 0 to 99; 42 must survive
        // it.
        lm_integer_table[0].value = 42;
        lm_wfstep = 1;
        lm_snp_commit();
        // The values in memory are overwritten after the commit, so the checks below pass only if
        // the file brought the old ones back.
        lm_snp_log_string(0, "other");
        lm_set_user_data_in_list(3, "other");
        lm_integer_table[0].value = 0;
        lm_recmode = LM_SNAPSHOT_LOG;
        lm_last_step = 1;
        ASSERT_NE(file_lm_open(), nullptr);
        set_data_items_and_conditions();
        set_userdata();
        std::fclose(get_logfile_ptr());
        // Leaves recovery mode before the next value is logged.
        lm_recmode = 0;
        EXPECT_EQ(std::string(lm_string_table[0].value), v);
        EXPECT_EQ(std::string(lm_get_user_data_from_list(3)), v);
        EXPECT_EQ(lm_integer_table[0].value, 42) << "a value forged the integers section";
    }
}

// Lines as a writer without escapes left them: read exactly as they stand.
TEST_F(LmValues, UnescapedLinesReadAsTheyStand) {
    // One blank ends the id, and what follows belongs to the value, so two blanks before lead give
    // a value with one leading blank. With X as the phase field, backslashes stay as they are.
    // With L and a backslash there, the value is decoded: \n becomes a line end and a double
    // backslash a single one.
    const struct {
        const char *line, *value;
    } cases[] = {
        {"1000 1 1 X STRING 0 a   b\n", "a   b"},
        {"1000 1 1 X STRING 0  lead\n", " lead"},
        {"1000 1 1 X STRING 0 back\\nslash\\\\\n", "back\\nslash\\\\"},
        {"1000 1 1 X STRING 0 \n", ""},
        {"1000 1 1 L\\ STRING 0 esc\\naped\\\\\n", "esc\naped\\"},
    };
    for (const auto &c : cases) {
        lm_writefile(dir + "/lm_7_20_1.log", c.line);
        lm_recmode = LM_SEQUENTIAL_LOG;
        lm_destination = LM_FILE;
        lm_last_step = 1;
        ASSERT_NE(file_lm_open(), nullptr);
        char phase;
        std::string value;
        int32_t typ, id, time, lsn;
        EXPECT_EQ(file_lm_get_logsatz(&phase, &typ, &id, &value, &time, &lsn), 1) << c.line;
        EXPECT_EQ(value, c.value) << c.line;
        std::fclose(get_logfile_ptr());
    }
    // A last line without its line end was cut short by a crash.
    lm_writefile(dir + "/lm_7_20_1.log", "1000 1 1 X STRING 0 complete\n1000 2 1 X STRING 0 cut sh");
    ASSERT_NE(file_lm_open(), nullptr);
    char phase;
    std::string value;
    int32_t typ, id, time, lsn;
    EXPECT_EQ(file_lm_get_logsatz(&phase, &typ, &id, &value, &time, &lsn), 1);
    // The second line has all its fields, yet counts as the end of the log because its line end is
    // missing.
    EXPECT_EQ(file_lm_get_logsatz(&phase, &typ, &id, &value, &time, &lsn), -1);
    std::fclose(get_logfile_ptr());
}

}  // namespace
