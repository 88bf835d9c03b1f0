// The margino program.
#include "frontend/dispatch.h"

int main(int argc, char** argv) {
  MarginoMain(argc, argv);
}
