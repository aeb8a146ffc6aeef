// Evaluation of label trees: events, conditions, integer and string
// expressions.  Only current values and status bits are read.
#pragma once

#include <cstdint>

struct Item;

int siEvalEvents(Item *item);
int siEvalConditions(Item *item);
int32_t siEvaluateIntegerExpression(Item *item);
// A new text (tag "interpret") that the caller owns, or null.
char *siEvaluateStringExpression(Item *item);
