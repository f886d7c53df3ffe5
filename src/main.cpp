#include "shell/app.h"

int main(int argc, char** argv) { tavro::shell::app_main(argc, argv); }
