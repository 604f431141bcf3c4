// Código de barras mais linha digitável por segundo, comparado com o juiz independente
// (isValidBoleto do pacote npm @brazilian-utils/brazilian-utils, no Node) validando as mesmas
// linhas. O Node roda uma vez sobre N linhas e mede só o laço de validação (sem a partida).
//
//   bench_boleto_linha            imprime as duas taxas e a razão nossa/juiz
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "core/boleto/bancos.hpp"

namespace {

using namespace quelta;
using namespace quelta::boleto;
namespace fs = std::filesystem;

// Measures how many boletos per second get a barcode and a typeable line, and how many of those
// lines an external validator in Node checks per second. A fixed list of 4096 inputs feeds both
// benchmarks: one builds the strings in process, the other writes them to a temporary file and
// reads back the time Node reports. Relator collects both rates while the results are printed, and
// main divides them. The bank code is held as a view, so its text must outlive the list.
struct Entrada {
  std::string_view codigo;
  Data vencimento;
  Decimal valor;
  std::string campo_livre;
};

// Boletos realistas: os cinco bancos, vencimentos nos ciclos do fator, valores variados.
const std::vector<Entrada>& entradas() {
  static const std::vector<Entrada> lista = [] {
    // The fixed seed makes every run with the same standard library draw the same list.
    std::mt19937 rng(7);
    auto entre = [&](int64_t a, int64_t b) {
      return std::uniform_int_distribution<int64_t>(a, b)(rng);
    };
    const Cedente cedentes[] = {
        {.banco = "Itau", .agencia = "0057", .conta = "12345", .carteira = "109"},
        {.banco = "BancoDoBrasil", .carteira = "17", .convenio = "1234567"},
        {.banco = "Bradesco", .agencia = "1234", .conta = "12345", .carteira = "09"},
        {.banco = "Caixa", .codigo_cedente = "123456"},
        {.banco = "Sicoob", .agencia = "4321", .carteira = "1", .codigo_cedente = "12345"},
    };
    std::vector<Entrada> v;
    for (int i = 0; i < 4096; ++i) {
      // The 5 must match the number of entries in cedentes. As 4096 = 5 × 819 + 1, the first one
      // gets 820 boletos and the others 819.
      const Cedente& c = cedentes[i % 5];
      const Banco& b = obter(c.banco);
      // Elements of a braced list are evaluated from left to right, so the three draws happen in a
      // fixed order: due date, amount, number. Reordering them would change the whole list.
      v.push_back({b.codigo, BASE_FATOR.mais_dias(entre(1000, 28000)),
                   Decimal::de_coeficiente(entre(1, 99'999'999), 2),
                   b.campo_livre(c, b.nosso_numero(c, entre(1, 999'999)))});
    }
    return v;
  }();
  return lista;
}

void BM_barras_e_linha(benchmark::State& state) {
  const auto& e = entradas();
  size_t i = 0;
  for (auto _ : state) {
    // The index wraps around the list, so any number of iterations works.
    const Entrada& x = e[i++ % e.size()];
    std::string barras = montar_codigo_barras(x.codigo, x.vencimento, x.valor, x.campo_livre);
    std::string linha = linha_digitavel(barras);
    benchmark::DoNotOptimize(barras);
    benchmark::DoNotOptimize(linha);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_barras_e_linha);

// O juiz sobre 200 mil linhas nossas; o tempo é o que o próprio Node mede no laço.
void BM_juiz_isValidBoleto(benchmark::State& state) {
  constexpr int N = 200'000;
  const fs::path script = fs::path(QUELTA_FONTE) / "tests/core/boleto/juiz_boleto.js";
  const fs::path node_modules = fs::path(QUELTA_FONTE) / "tests/node_modules";
  // After SkipWithError the empty loop runs no iterations; it just completes the protocol the
  // library expects.
  if (!fs::exists(node_modules / "@brazilian-utils/brazilian-utils")) {
    state.SkipWithError("falta tests/node_modules: rode npm install em tests/");
    for (auto _ : state) {}
    return;
  }
  // mkdtemp replaces the six X characters in place, which is why the path is kept in a modifiable
  // string.
  std::string modelo = (fs::temp_directory_path() / "bench_boleto_XXXXXX").string();
  if (mkdtemp(modelo.data()) == nullptr) {
    state.SkipWithError("mkdtemp falhou");
    for (auto _ : state) {}
    return;
  }
  const fs::path pasta = modelo;
  {
    // The enclosing block closes the file, and so flushes it, before Node opens it. The 200,000
    // lines go through the 4096 inputs about 49 times.
    std::ofstream f(pasta / "linhas.tsv");
    const auto& e = entradas();
    for (int i = 0; i < N; ++i) {
      const Entrada& x = e[i % e.size()];
      f << "V\t" << linha_digitavel(montar_codigo_barras(x.codigo, x.vencimento, x.valor,
                                                         x.campo_livre))
        << '\n';
    }
  }
  const std::string cmd = "node '" + script.string() + "' '" + node_modules.string() + "' '" +
                          (pasta / "linhas.tsv").string() + "' --tempo";
  for (auto _ : state) {
    long long ns = 0, total = 0, validas = 0;
    FILE* p = popen(cmd.c_str(), "r");
    // The script must print three integers: nanoseconds, lines read and lines valid. A failed
    // popen leaves lido false and takes the same error path as unreadable output.
    const bool lido = p && std::fscanf(p, "%lld %lld %lld", &ns, &total, &validas) == 3;
    if (p) pclose(p);
    // One rejected or missing line invalidates the measurement, so the rate always refers to N
    // valid lines.
    if (!lido || total != N || validas != N) {
      state.SkipWithError("o juiz não validou todas as linhas");
      break;
    }
    state.SetIterationTime(double(ns) / 1e9);
  }
  state.SetItemsProcessed(state.iterations() * N);
  fs::remove_all(pasta);
}
// Manual time makes the library use the value given to SetIterationTime, in seconds.
BENCHMARK(BM_juiz_isValidBoleto)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

// Guarda a taxa de cada benchmark para imprimir a razão no fim.
class Relator : public benchmark::ConsoleReporter {
 public:
  std::map<std::string, double> taxas;
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs) {
      auto it = r.counters.find("items_per_second");
      if (!r.error_occurred && it != r.counters.end()) {
        const std::string nome = r.benchmark_name();
        // The name carries suffixes such as "/iterations:3/manual_time"; cutting at the first
        // slash leaves the function name that main looks up. Without a slash, find returns npos
        // and the whole name stays. A repeated name keeps its last rate.
        taxas[nome.substr(0, nome.find('/'))] = it->second.value;
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  Relator relator;
  benchmark::RunSpecifiedBenchmarks(&relator);
  benchmark::Shutdown();
  const auto nosso = relator.taxas.find("BM_barras_e_linha");
  const auto juiz = relator.taxas.find("BM_juiz_isValidBoleto");
  // A filtered or skipped benchmark leaves no rate in the map, so the ratio is printed only when
  // both exist and the divisor is positive.
  if (nosso != relator.taxas.end() && juiz != relator.taxas.end() && juiz->second > 0) {
    std::printf("\nbarras + linha digitável: %.0f boletos/s\n", nosso->second);
    std::printf("juiz isValidBoleto (Node): %.0f linhas/s\n", juiz->second);
    std::printf("razão nossa/juiz: %.2f\n", nosso->second / juiz->second);
  }
  return 0;
}
