// One start of the program as far as the API key goes: the configuration is loaded and saved, as
// the first-run steps do, and the key that the uploads would send is printed.
#include "core/app_paths.h"
#include "core/config.h"

#include <QCoreApplication>

#include <iostream>

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    QCoreApplication app(argc, argv);
    trelvik::RunContext run(argv[1]);
    trelvik::setup_app_folders(run);
    trelvik::Json config = trelvik::load_config();
    config["afk_text"] = "/p";
    trelvik::save_config(config);
    std::cout << trelvik::get_api_key() << std::endl;
    return 0;
}
