/* The yardstick for the receiver: a minimal blocking accept-read-close loop on one thread. */
#ifndef NUVIK_ACCEPT_LOOP_BASELINE_H
#define NUVIK_ACCEPT_LOOP_BASELINE_H

#ifdef __cplusplus
extern "C" {
#endif

struct baseline_server;

/* Listens on 0.0.0.0 at a free port (backlog 15) and starts the loop; NULL on failure. */
struct baseline_server* baseline_start(void);
int baseline_port(const struct baseline_server* server);
/* Connections read to their end and closed so far. */
long baseline_served(const struct baseline_server* server);
void baseline_stop(struct baseline_server* server);

#ifdef __cplusplus
}
#endif

#endif
