/*
 * Runs a one-thread TCP server that accepts connections one at a time, reads each until the peer
 * ends its stream, then closes and counts it. baseline_start allocates the state, binds a
 * kernel-chosen port and spawns the thread. baseline_port and baseline_served may be read from
 * other threads while it runs. baseline_stop sets the stop flag, shuts the listening socket to end
 * the blocking accept, joins and frees the handle, so it must be the last call.
 */
#include "accept_loop_baseline.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <pthread.h>
#include <stdatomic.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

enum { BASELINE_BACKLOG = 15, BASELINE_BUFFER = 4096 };

struct baseline_server {
    int listen_fd;
    int port;
    pthread_t thread;
    /* Atomic because the caller's thread writes stopping and reads served while serve runs. */
    atomic_int stopping;
    atomic_long served;
};

static void* serve(void* arg) {
    struct baseline_server* server = arg;
    char buffer[BASELINE_BUFFER];
    while (!atomic_load(&server->stopping)) {
        /* A failed accept is retried; after baseline_stop's shutdown it fails, letting the loop
           see stopping. */
        int fd = accept(server->listen_fd, NULL, NULL);
        if (fd < 0) {
            continue;
        }
        /* Data is discarded; the loop ends when read returns 0 at end of stream or -1 on error. */
        while (read(fd, buffer, sizeof buffer) > 0) {
        }
        close(fd);
        atomic_fetch_add(&server->served, 1);
    }
    return NULL;
}

struct baseline_server* baseline_start(void) {
    /* calloc zeroes stopping and served. */
    struct baseline_server* server = calloc(1, sizeof *server);
    /* sin_port stays 0, so bind takes any free port, which getsockname then reads back. */
    struct sockaddr_in address = {0};
    socklen_t length = sizeof address;
    int reuse = 1;
    if (server == NULL) {
        return NULL;
    }
    server->listen_fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    setsockopt(server->listen_fd, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse);
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    if (bind(server->listen_fd, (struct sockaddr*)&address, sizeof address) != 0 ||
        listen(server->listen_fd, BASELINE_BACKLOG) != 0 ||
        getsockname(server->listen_fd, (struct sockaddr*)&address, &length) != 0 ||
        pthread_create(&server->thread, NULL, serve, server) != 0) {
        close(server->listen_fd);
        free(server);
        return NULL;
    }
    server->port = ntohs(address.sin_port);
    return server;
}

int baseline_port(const struct baseline_server* server) {
    return server->port;
}

long baseline_served(const struct baseline_server* server) {
    return atomic_load(&server->served);
}

void baseline_stop(struct baseline_server* server) {
    atomic_store(&server->stopping, 1);
    shutdown(server->listen_fd, SHUT_RDWR); /* wakes the blocked accept */
    pthread_join(server->thread, NULL);
    close(server->listen_fd);
    free(server);
}
