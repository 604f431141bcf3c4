// Emissão de boletos em lote: 10.000 boletos de uma conta Itaú emitidos por emitir_em_lote (cada
// um na sua transação: releitura do boleto e da conta, contador, nosso número, verificação de
// repetição, campo livre, código de barras, linha digitável, commit) contra a composição pura do
// código de barras e da linha dos mesmos boletos, medida na mesma execução. Meta: ao menos 5.000
// boletos emitidos por segundo. Imprime as medianas, a razão e a vazão.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "bench/apoio_fixtures.hpp"
#include "core/boleto/bancos.hpp"
#include "core/boleto/nucleo.hpp"
#include "core/services/cobranca/boleto_service.hpp"

using namespace quelta;
namespace bs = boleto_service;

namespace {

constexpr int BOLETOS = 10000;

struct Base : bench_apoio::PastaBench {
  int64_t conta = 0;
  Base() : PastaBench("quelta_bench_emissao") {}

  // Uma conta nova e BOLETOS boletos ainda não emitidos; devolve os ids.
  std::vector<int64_t> preparar() {
    database::Sessao s = database::nova_sessao();
    s.iniciar_escrita();
    auto c = s.novo("contas_cobranca");
    c.definir("nome", Valor(std::string("Itaú ") + std::to_string(++contas_)));
    c.definir("banco", Valor(std::string("Itau")));
    c.definir("agencia", Valor(std::string("0057")));
    c.definir("conta", Valor(std::string("12345")));
    c.definir("carteira", Valor(std::string("109")));
    s.flush();
    conta = c.id();
    std::vector<int64_t> ids;
    const Instante venc = Instante::de_data(Data(2027, 3, 10));
    for (int i = 0; i < BOLETOS; ++i) {
      auto b = s.novo("boletos");
      b.definir("conta_cobranca_id", Valor(conta));
      b.definir("valor", Decimal::de_coeficiente(1000 + i, 2));
      b.definir("data_vencimento", Valor(venc.mais_micros(int64_t{i % 60} * 86'400'000'000LL)));
      s.flush();
      ids.push_back(b.id());
      bench_apoio::detail::lote(s, i);
    }
    s.commit();
    s.limpar();
    s.executar("PRAGMA wal_checkpoint(TRUNCATE)");
    return ids;
  }

 private:
  int contas_ = 0;
};

Base& base() {
  static Base b;
  return b;
}

void emitir_lote(const std::vector<int64_t>& ids) {
  database::Sessao s = database::nova_sessao();
  const Json r = bs::emitir_em_lote(s, ids);
  if (r["quantidade"].get<size_t>() != ids.size()) std::abort();  // um lote com falha não mede nada
}

// As mesmas regras do banco e a mesma aritmética, sem banco de dados.
void compor(int n) {
  const boleto::Banco& banco = boleto::obter("Itau");
  const boleto::Cedente c{.banco = "Itau", .agencia = "0057", .conta = "12345", .carteira = "109"};
  const Instante venc = Instante::de_data(Data(2027, 3, 10));
  size_t soma = 0;
  for (int i = 0; i < n; ++i) {
    const std::string nn = banco.nosso_numero(c, i + 1);
    const std::string barras = boleto::montar_codigo_barras(
        banco.codigo, venc.mais_micros(int64_t{i % 60} * 86'400'000'000LL), Decimal::de_coeficiente(1000 + i, 2),
        banco.campo_livre(c, nn));
    soma += boleto::linha_digitavel(barras).size();
  }
  benchmark::DoNotOptimize(soma);
}

void BM_EmissaoEmLote(benchmark::State& st) {
  for (auto _ : st) {
    st.PauseTiming();
    const auto ids = base().preparar();
    st.ResumeTiming();
    emitir_lote(ids);
  }
  st.SetItemsProcessed(st.iterations() * BOLETOS);
}

void BM_ComposicaoPura(benchmark::State& st) {
  for (auto _ : st) compor(BOLETOS);
  st.SetItemsProcessed(st.iterations() * BOLETOS);
}

BENCHMARK(BM_EmissaoEmLote)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ComposicaoPura)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  std::vector<double> emissao;
  for (int i = 0; i < 3; ++i) {
    const auto ids = base().preparar();
    emissao.push_back(bench_apoio::mediana_ms([&] { emitir_lote(ids); }, 1));
  }
  std::sort(emissao.begin(), emissao.end());
  const double a = emissao[1];
  const double b = bench_apoio::mediana_ms([] { compor(BOLETOS); }, 3);
  std::printf("emissão de %d boletos: serviço %8.1f ms  composição pura %7.1f ms  razão %.1f\n", BOLETOS, a, b, a / b);
  std::printf("vazão: %.0f boletos emitidos por segundo (meta: 5000)\n", BOLETOS / (a / 1000.0));
  benchmark::Shutdown();
  return 0;
}
