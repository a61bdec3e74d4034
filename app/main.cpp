/*
 * Hands the process over to tabload_main, whose result becomes the exit status.
 */
#include "tabload.h"

int main(int argc, char **argv) { return tabload_main(argc, argv); }
