#!/bin/sh
# Worklist command of the sample: records the worklist entry the engine asks
# for in worklist.log beside this script. Arguments: the target's text, type,
# instance, two empty texts, 1, the target's name.
printf 'worklist entry for %s (%s) of workflow %s instance %s\n' "$7" "$1" "$2" "$3" >>"$(dirname "$0")/worklist.log"
