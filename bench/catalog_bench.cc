// Whole-process benchmark of the model catalog client: one Models call
// against a catalog served on loopback by catalog_bench_server. It links
// nothing but the client, so that its time and memory are the program's.
#include <iostream>
#include <string>

#include "catalog/client.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: catalog_bench ORIGIN CA_FILE   (prints the number of models)\n";
    return 2;
  }
  vorlan::httpx::Client http;
  http.Transport.ExtraCAFiles = {argv[2]};
  vorlan::catalog::Client client = vorlan::catalog::NewClient(http);
  client.BaseURL = argv[1];
  auto models = client.Models(vorlan::Context::Background(), "sk-bench-key");
  if (!models) {
    std::cerr << models.error().Message() << "\n";
    return 1;
  }
  std::cout << models->size() << "\n";
  return 0;
}
