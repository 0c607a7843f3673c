#include "app/startup.hpp"

int main(int argc, char** argv) { return okaylight::run(argc, argv); }
