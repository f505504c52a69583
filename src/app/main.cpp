/*
 * Passes the command line to RunNuvik and exits with its result.
 */
#include "uStartup.h"

int main(int argc, char** argv) {
    return nuvik::RunNuvik(argc, argv);
}
