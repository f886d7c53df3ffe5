// The fake web site as a program, for whole-program tests.
//
//   fake_site --port PORT --tls-dir DIR [--address ADDRESS] [--control-port PORT]
//       serves the site on ADDRESS:PORT (127.0.0.1 unless given) with the
//       certificate from DIR (see fake_gateway --generate-tls) and takes control
//       requests (see FakeSiteControl) on plain HTTP at the control port (0: any
//       free one). Prints "ready CONTROL_PORT" once listening and runs until its
//       standard input closes.
#include <cstdio>
#include <exception>
#include <iostream>
#include <string>

#include "fakes/fake_site.h"

namespace {

int usage() {
  std::cerr << "usage: fake_site --port PORT --tls-dir DIR [--address ADDRESS] [--control-port PORT]\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::string tls_dir, address = "127.0.0.1";
  int port = -1;
  int control_port = 0;
  if (argc % 2 == 0) return usage();
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string flag = argv[i];
    const std::string value = argv[i + 1];
    if (flag == "--tls-dir")
      tls_dir = value;
    else if (flag == "--address")
      address = value;
    else if (flag == "--port")
      port = std::stoi(value);
    else if (flag == "--control-port")
      control_port = std::stoi(value);
    else
      return usage();
  }
  if (port < 0 || port > 65535 || control_port < 0 || control_port > 65535 || tls_dir.empty()) return usage();
  try {
    tavro::testing::FakeSite::Options options;
    options.address = address;
    options.port = static_cast<std::uint16_t>(port);
    options.tls = tavro::testing::read_tls_material(tls_dir);
    tavro::testing::FakeSite site(options);
    tavro::testing::FakeSiteControl control(site, static_cast<std::uint16_t>(control_port));
    std::cout << "ready " << control.port() << std::endl;
    // Ends with whoever started it: a closed standard input stops the server.
    char buffer[256];
    while (std::fread(buffer, 1, sizeof buffer, stdin) > 0) {
    }
    return 0;
  } catch (const std::exception& e) {
    std::cerr << "fake_site: " << e.what() << "\n";
    return 1;
  }
}
