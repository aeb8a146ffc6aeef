// Test transport: delivers message texts between the processes of a test
// through a mailbox directory (one queue folder per procid, one file per
// message, oldest first), and takes an intake back on abort: texts read
// inside a transaction return to their queue on distrib_ta_abort and are
// dropped on distrib_ta_commit.  Sleeps are recorded; they really sleep
// only when ft_realsleep is set (partitions that run side by side).
#pragma once

#include <functional>
#include <string>
#include <vector>

// Creates a fresh mailbox directory and makes it the current one; children
// forked later use it too.
std::string ft_setup(void);
void ft_teardown(void);
// Puts a text into the queue of procid, as a partner would.
void ft_send(int procid, const std::string &text);
// Takes every text from the queue of procid, oldest first.
std::vector<std::string> ft_drain(int procid);
// Texts still queued for procid, oldest first, without taking them.
std::vector<std::string> ft_peek(int procid);

extern std::vector<int> ft_sleeps;      // milliseconds of every distrib_sleep
extern bool ft_realsleep;
// Called after each recorded sleep (may feed messages); null for none.
extern std::function<void(int)> ft_onsleep;
extern int ft_aborts, ft_commits, ft_begins, ft_shutdowns;
// Procids to which a send fails (result 1).
extern std::vector<int> ft_failto;
