// Name dictionary WFINFO and the ends of the log's database transaction.
#pragma once

void lm_write_info(void);
void lm_dbs_commit(void);
void lm_dbs_abort(void);
