#include "app/widgets/application.h"

int main(int argc, char** argv) { return tessaron::app::CTessaronApp().Run(argc, argv); }
