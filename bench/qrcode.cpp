// Codificador de QR próprio contra a libqrencode, nos mesmos payloads e na mesma execução:
// um Pix de boleto híbrido (130 bytes, versão 8) e um conteúdo de 400 bytes (versão 15).
// Os dois montam e pontuam as oito máscaras; ao fim, a razão libqrencode ÷ nosso.
#include <benchmark/benchmark.h>
#include <qrencode.h>

#include <cstdio>
#include <map>
#include <string>

#include "core/boleto/qrcode.hpp"

namespace {

std::string payload(size_t n) {
  const std::string pix =
      "00020101021226930014br.gov.bcb.pix2571qrcodes-pix.banco.example.com.br/v2/"
      "cobv/7d9f0335-8dcc-4054-9bf9-0dbd61d369065204000053039865406150.005802BR"
      "5913Fulano de Tal6008BRASILIA62070503***6304";
  std::string s;
  while (s.size() < n) s += pix;
  s.resize(n);
  return s;
}

void quelta(benchmark::State& estado) {
  const std::string dados = payload(static_cast<size_t>(estado.range(0)));
  for (auto _ : estado) {
    quelta::boleto::MatrizQr m = quelta::boleto::gerar(dados);
    benchmark::DoNotOptimize(m.modulos.data());
  }
}

void libqrencode(benchmark::State& estado) {
  const std::string dados = payload(static_cast<size_t>(estado.range(0)));
  for (auto _ : estado) {
    QRcode* q = QRcode_encodeData(static_cast<int>(dados.size()),
                                  reinterpret_cast<const unsigned char*>(dados.data()), 0,
                                  QR_ECLEVEL_M);
    benchmark::DoNotOptimize(q->data);
    QRcode_free(q);
  }
}

BENCHMARK(quelta)->Arg(130)->Arg(400);
BENCHMARK(libqrencode)->Arg(130)->Arg(400);

// Guarda o tempo por iteração de cada caso para imprimir as razões no fim; com repetições
// (--benchmark_repetitions), vale a mediana.
class Relator : public benchmark::ConsoleReporter {
 public:
  std::map<std::string, double> tempos;
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs) {
      const std::string nome = r.run_name.str();
      if (r.run_type == Run::RT_Aggregate && r.aggregate_name == "median") {
        medianas[nome] = true;
        tempos[nome] = r.GetAdjustedRealTime();
      } else if (r.run_type == Run::RT_Iteration && !medianas[nome]) {
        tempos[nome] = r.GetAdjustedRealTime();
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }

 private:
  std::map<std::string, bool> medianas;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  Relator relator;
  benchmark::RunSpecifiedBenchmarks(&relator);
  for (const char* n : {"130", "400"}) {
    const auto a = relator.tempos.find(std::string("quelta/") + n);
    const auto b = relator.tempos.find(std::string("libqrencode/") + n);
    if (a != relator.tempos.end() && b != relator.tempos.end())
      std::printf("%s bytes: libqrencode / quelta = %.2f (quanto maior, mais rápido o nosso)\n", n,
                  b->second / a->second);
  }
  benchmark::Shutdown();
  return 0;
}
