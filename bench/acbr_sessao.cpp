// Uma sessão inteira com a biblioteca fiscal (carregar, Inicializar com o arquivo de
// configuração, StatusServico, Finalizar, descarregar) pela ponte, contra o mesmo caminho feito à
// mão com dlopen/dlsym na mesma execução. Meta: a sessão pela ponte abaixo de 5 ms; a razão
// mostra o custo da ponte sobre a chamada crua.
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <vector>

#include "bench/apoio_fixtures.hpp"
#include "core/acbr/biblioteca.hpp"
#include "plataforma/processo.hpp"

namespace {

namespace fs = std::filesystem;

struct Ambiente {
  fs::path pasta, config;
  Ambiente() {
    std::string modelo = "/tmp/quelta_bench_acbr_XXXXXX";
    pasta = mkdtemp(modelo.data());
    // As bibliotecas simuladas ficam em lib/acbr ao lado deste programa, no build.
    fs::path dlls = quelta::plataforma::pasta_do_executavel() / "lib" / "acbr";
    setenv("QUELTA_ACBR_DIR", dlls.c_str(), 1);
    config = pasta / "acbrlib_nfe_55.ini";
    std::ofstream(config) << "[Principal]\nTipoResposta = 2\n\n[DFe]\nUF = SP\n\n[NFe]\nAmbiente = 1\n";
  }
  ~Ambiente() {
    std::error_code e;
    fs::remove_all(pasta, e);
  }
};

Ambiente& ambiente() {
  static Ambiente a;
  return a;
}

void pela_ponte() {
  quelta::acbr::BibliotecaAcbr nfe("nfe", ambiente().config.string());
  quelta::acbr::EmUso uso(nfe);
  benchmark::DoNotOptimize(nfe.chamar_com_resposta("StatusServico"));
}

void direto() {
  void* dll = dlopen(quelta::acbr::caminho_dll("nfe").c_str(), RTLD_NOW | RTLD_LOCAL);
  auto ini = reinterpret_cast<int (*)(void**, const char*, const char*)>(dlsym(dll, "NFE_Inicializar"));
  auto status = reinterpret_cast<int (*)(void*, char*, int*)>(dlsym(dll, "NFE_StatusServico"));
  auto fim = reinterpret_cast<int (*)(void*)>(dlsym(dll, "NFE_Finalizar"));
  void* h = nullptr;
  ini(&h, ambiente().config.c_str(), "");
  std::vector<char> buffer(8192);
  int tamanho = 8192;
  status(h, buffer.data(), &tamanho);
  benchmark::DoNotOptimize(buffer.data());
  fim(h);
  dlclose(dll);
}

void BM_sessao_pela_ponte(benchmark::State& st) {
  for (auto _ : st) pela_ponte();
}
void BM_sessao_direta(benchmark::State& st) {
  for (auto _ : st) direto();
}
BENCHMARK(BM_sessao_pela_ponte)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_sessao_direta)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  const double ponte = bench_apoio::mediana_ms(pela_ponte, 51);
  const double cru = bench_apoio::mediana_ms(direto, 51);
  std::printf("\nsessao pela ponte: %.3f ms (meta < 5 ms)\n", ponte);
  std::printf("razao ponte / dlopen direto: %.2f\n", ponte / cru);
  benchmark::Shutdown();
  return 0;
}
