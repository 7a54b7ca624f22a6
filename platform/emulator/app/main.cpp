#include "include/qx.h"

int main(int argc, char** argv) { QX_main(argc, argv); }
