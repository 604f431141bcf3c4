// Arquivos CNAB em volume: remessa de 100.000 boletos no 400 (no 240, o lote único comporta
// 99.999 registros de detalhe: 33.333 boletos com P, Q e R) contra o piso da gravação pura de um
// arquivo do mesmo tamanho, medido na mesma rodada, e a leitura de um retorno de 100.000 linhas.
// Metas: remessa abaixo de 0,5 s, leitura abaixo de 0,3 s. A aplicação de um retorno de
// 100.000 linhas (90.000 confirmações e 10.000 liquidações com baixa de parcela) num banco de
// 100.000 boletos é comparada com o piso do SQLite puro: os mesmos 100.000 UPDATE de status numa
// transação só.
//
//   bench_cnab           imprime os tempos, a razão remessa/gravação pura e as metas
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "bench/apoio_fixtures.hpp"
#include "core/services/cobranca/cnab_remessa.hpp"
#include "core/services/cobranca/cnab_retorno.hpp"
#include "core/services/cobranca/cnab_service.hpp"
#include "core/services/financeiro/financeiro_service.hpp"

namespace {

using namespace quelta;
using namespace quelta::cobranca;
namespace fs = std::filesystem;

constexpr int N = 100'000;
constexpr int N240 = 33'333;

// One path shared by the write benchmarks. Each write truncates it, and main deletes it at the
// end.
const fs::path ARQUIVO = fs::temp_directory_path() / "quelta_bench_cnab.rem";

CedenteRemessa cedente(std::string banco) {
  return {.banco_codigo = banco, .banco_nome = "BANCO", .nome = "Padaria Pão Quente Ltda",
          .documento = "12345678000195", .agencia = "1234", .agencia_dv = "5", .conta = "67890",
          .conta_dv = "1", .carteira = "109", .numero_remessa = 7};
}

// Built once, on the first call. In a full run BM_gravacao_pura makes that call before its loop,
// so the shipping benchmarks registered after it time only generation and writing.
const std::vector<TituloRemessa>& titulos() {
  static const std::vector<TituloRemessa> v = [] {
    std::vector<TituloRemessa> t;
    t.reserve(N);
    for (int i = 0; i < N; ++i) {
      // Todos com multa: três registros por boleto no 240.
      t.push_back({.nosso_numero = std::to_string(10'000'000 + i),
                   .numero_documento = "NF-" + std::to_string(i), .vencimento = Data(2026, 3, 15),
                   .valor = Decimal::de_coeficiente(10'000 + i, 2), .emissao = Data(2026, 2, 13),
                   .sacado_nome = "José da Conceição Araújo " + std::to_string(i),
                   .sacado_documento = "12345678909", .sacado_endereco = "Rua São João, 45",
                   .sacado_bairro = "Centro", .sacado_cep = "01310100",
                   .sacado_cidade = "São Paulo", .sacado_uf = "SP",
                   .juros_mensal = Decimal::de_texto("1"),
                   .multa_percentual = Decimal::de_texto("2"),
                   .dias_protesto = 5});
    }
    return t;
  }();
  return v;
}

const MomentoLocal MOMENTO{Data(2026, 3, 15), 9, 8, 7};

void gravar(const std::string& bytes) {
  // Binary mode keeps each CRLF as the two bytes already in the string. The stream closes when the
  // function returns, so flushing its buffer to the system counts in the time.
  std::ofstream f(ARQUIVO, std::ios::binary | std::ios::trunc);
  f.write(bytes.data(), std::streamsize(bytes.size()));
}

const std::vector<TituloRemessa>& titulos_240() {
  // A copy of the first 33,333 titles, made once; the originals stay in titulos().
  static const std::vector<TituloRemessa> v(titulos().begin(), titulos().begin() + N240);
  return v;
}

// Piso: montar em memória e gravar bytes do mesmo tamanho da remessa 400 dos 100.000.
void BM_gravacao_pura(benchmark::State& state) {
  // Generates the real 400 file once, outside the loop, just to learn its exact size in bytes.
  const size_t tamanho = gerar("Cnab400", cedente("341"), titulos(), MOMENTO).size();
  for (auto _ : state) {
    std::string s(tamanho, '0');
    // A record is 400 characters plus CRLF, hence the stride of 402: line ends go at 400, 802,
    // 1204 and so on. The bound keeps the two-byte replacement inside the string, so its size
    // never changes.
    for (size_t i = 400; i + 2 <= s.size(); i += 402) s.replace(i, 2, "\r\n");
    gravar(s);
  }
  state.SetItemsProcessed(state.iterations() * N);
}
BENCHMARK(BM_gravacao_pura)->Unit(benchmark::kMillisecond);

void BM_remessa_240(benchmark::State& state) {
  for (auto _ : state) gravar(gerar("Cnab240", cedente("341"), titulos_240(), MOMENTO));
  // Counts 33,333 items per iteration, not N, so the items per second can be compared with the 400
  // layout.
  state.SetItemsProcessed(state.iterations() * N240);
}
BENCHMARK(BM_remessa_240)->Unit(benchmark::kMillisecond);

void BM_remessa_400(benchmark::State& state) {
  for (auto _ : state) gravar(gerar("Cnab400", cedente("341"), titulos(), MOMENTO));
  state.SetItemsProcessed(state.iterations() * N);
}
BENCHMARK(BM_remessa_400)->Unit(benchmark::kMillisecond);

// Retorno 400 do Itaú com 100.000 detalhes (liquidações e confirmações alternadas).
const std::string& retorno() {
  static const std::string r = [] {
    std::string s;
    // Every record starts as 400 blanks and fields are laid over it. Offsets are zero-based, so 76
    // is column 77 of the layout. Each replacement must be exactly as long as the span it
    // replaces, or all later columns shift.
    std::string h(400, ' ');
    h.replace(0, 9, "02RETORNO");
    h.replace(76, 3, "341");
    s += h + "\r\n";
    for (int i = 0; i < N; ++i) {
      std::string l(400, ' ');
      l[0] = '1';
      char nn[16];
      // The sum always has 8 digits, so the text fills the 8 columns at offset 62 exactly: i = 0
      // gives "10000000".
      std::snprintf(nn, sizeof nn, "%08d", 10'000'000 + i);
      l.replace(62, 8, nn);
      // Even i gets 06 (liquidation) and odd i gets 02 (confirmation), 50,000 of each.
      l.replace(108, 2, i % 2 ? "02" : "06");
      l.replace(110, 6, "160326");
      // Amounts are 13 digits in cents without a separator: 0000000010000 is 100.00.
      l.replace(152, 13, "0000000010000");
      l.replace(253, 13, "0000000010000");
      l.replace(266, 13, "0000000000000");
      s += l + "\r\n";
    }
    s += "9" + std::string(399, ' ') + "\r\n";
    return s;
  }();
  return r;
}

void BM_leitura_retorno(benchmark::State& state) {
  // Taken before the loop, so building the text of about 40 MB is not timed.
  const std::string& r = retorno();
  for (auto _ : state) {
    Retorno lido = ler_retorno(r);
    benchmark::DoNotOptimize(lido.ocorrencias.data());
    // A reader that dropped lines would look faster, so a wrong count turns the result into an
    // error.
    if (lido.ocorrencias.size() != size_t(N)) state.SkipWithError("retorno lido pela metade");
  }
  state.SetItemsProcessed(state.iterations() * N);
}
BENCHMARK(BM_leitura_retorno)->Unit(benchmark::kMillisecond);

constexpr int LIQUIDACOES = 10'080;  // 28 títulos de 360 parcelas

// Retorno do Itaú para os boletos 1..N: os LIQUIDACOES primeiros pagos, os demais confirmados.
std::string retorno_da_base() {
  // Same record layout as retorno(), but the numbers start at 1 and the occurrence depends on the
  // position, to match the rows that montar_base() inserts.
  std::string s;
  std::string h(400, ' ');
  h.replace(0, 9, "02RETORNO");
  h.replace(76, 3, "341");
  s += h + "\r\n";
  for (int i = 1; i <= N; ++i) {
    std::string l(400, ' ');
    l[0] = '1';
    char nn[16];
    // Must give the same text as printf('%08d', i) in montar_base(), because this number is what
    // ties a line to its boleto: i = 1 gives "00000001" on both sides.
    std::snprintf(nn, sizeof nn, "%08d", i);
    l.replace(62, 8, nn);
    l.replace(108, 2, i <= LIQUIDACOES ? "06" : "02");
    l.replace(110, 6, "160326");
    l.replace(152, 13, "0000000010000");
    // Only the liquidated lines carry a paid amount, 100.00, equal to the boleto value and to the
    // instalment; confirmations carry zero.
    l.replace(253, 13, i <= LIQUIDACOES ? "0000000010000" : "0000000000000");
    s += l + "\r\n";
  }
  return s + "9" + std::string(399, ' ') + "\r\n";
}

// Uma base com N boletos em "Remessa" (nosso número = id), os primeiros ligados a parcelas.
void montar_base() {
  database::Sessao s = database::nova_sessao();
  auto conta = s.novo("contas_cobranca");
  conta.definir("nome", "Itaú");
  conta.definir("banco", "Itau");
  conta.definir("agencia", "0057");
  conta.definir("conta", "12345");
  conta.definir("carteira", "109");
  conta.definir("layout", "Cnab400");
  s.commit();
  // Runs 28 times. Each title of 36,000 in 360 instalments gives instalments of 100, the value of
  // every boleto inserted below.
  for (int t = 0; t < LIQUIDACOES / 360; ++t) {
    financeiro_service::criar_titulo_parcelado(
        s, Json{{"tipo", "Receber"}, {"descricao", "Carnê " + std::to_string(t)}, {"valor_total", "36000"},
                {"quantidade_parcelas", 360}, {"primeiro_vencimento", "2027-01-10"}});
  }
  // One INSERT fed by a recursive counter from 1 to N. The first 10,080 boletos point to min(id) +
  // i - 1, which needs the instalment ids to be consecutive: boleto 1 takes the first and boleto
  // 10,080 the last. Beyond that the CASE has no ELSE and parcela_id stays NULL.
  s.executar(
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " + std::to_string(N) +
      ") INSERT INTO boletos (uuid, criado_em, alterado_em, conta_cobranca_id, banco, valor, data_emissao, "
      "data_vencimento, status, ativo, nosso_numero, codigo_barras, parcela_id) SELECT 'b' || i, "
      "'2026-01-01 00:00:00.000000', '2026-01-01 00:00:00.000000', ?, 'Itau', 100, "
      "'2026-01-01 00:00:00.000000', '2027-03-10 00:00:00.000000', 'Remessa', 1, printf('%08d', i), 'x', "
      "CASE WHEN i <= " + std::to_string(LIQUIDACOES) + " THEN (SELECT min(id) FROM parcelas_financeiras) + i - 1 END "
      "FROM n",
      {Valor(conta.id())});
  s.commit();
}

void BM_aplicacao_retorno(benchmark::State& state) {
  // The folder must exist before montar_base() opens a session, and both stay outside the loop, so
  // only applying the return is timed.
  bench_apoio::PastaBench pasta("quelta_bench_cnab");
  montar_base();
  const std::string r = retorno_da_base();
  for (auto _ : state) {
    database::Sessao s = database::nova_sessao();
    const Json a = cnab_service::aplicar_retorno(s, r, std::nullopt);
    // The settlement count must equal the paid lines, so a run that skipped some of them is not
    // reported as a valid time.
    if (a["quantidade"].get<int>() != LIQUIDACOES) state.SkipWithError("baixas a menos");
  }
  state.SetItemsProcessed(state.iterations() * N);
}
// Fixed at one iteration because applying the return changes the base: a second pass would meet
// boletos already settled.
BENCHMARK(BM_aplicacao_retorno)->Iterations(1)->Unit(benchmark::kMillisecond);

// Piso: o SQLite puro mudando o status dos mesmos 100.000 boletos numa transação.
void BM_piso_sqlite_updates(benchmark::State& state) {
  bench_apoio::PastaBench pasta("quelta_bench_cnab_piso");
  montar_base();
  for (auto _ : state) {
    database::Sessao s = database::nova_sessao();
    // All the updates share this session and its single commit, so the floor does not pay for a
    // commit per row.
    s.iniciar_escrita();
    for (int i = 1; i <= N; ++i) {
      // Addresses rows by id from 1 to N, relying on montar_base() filling an empty table in that
      // order.
      s.executar("UPDATE boletos SET status = ? WHERE id = ?", {Valor(std::string(i <= LIQUIDACOES ? "Pago" : "Registrado")),
                                                                 Valor(int64_t(i))});
    }
    s.commit();
  }
  state.SetItemsProcessed(state.iterations() * N);
}
BENCHMARK(BM_piso_sqlite_updates)->Iterations(1)->Unit(benchmark::kMillisecond);

// Prints the usual console table and also keeps each time by name, so that main can work out the
// ratios after the run.
class Relator : public benchmark::ConsoleReporter {
 public:
  std::map<std::string, double> segundos;
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs) {
      if (!r.error_occurred && r.iterations > 0) {
        std::string nome = r.benchmark_name();
        // The library adds suffixes such as "/iterations:1" to the name. Cutting at the slash
        // leaves the plain function name that main looks up; a name without a slash stays whole.
        nome = nome.substr(0, nome.find('/'));
        // The adjusted time comes in the unit of the registration, so dividing by 1e3 is right
        // only while every benchmark here uses kMillisecond.
        segundos[nome] = r.GetAdjustedRealTime() / 1e3;  // ms -> s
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
  auto& s = relator.segundos;
  // Any benchmark may be left out by a command line filter or end in error, so each name is tested
  // with count() before use; operator[] alone would insert a zero.
  if (s.count("BM_gravacao_pura") && s["BM_gravacao_pura"] > 0) {
    if (s.count("BM_remessa_400")) {
      std::printf("BM_remessa_400: %.3f s para %d boletos (meta < 0,5 s); razão sobre a gravação "
                  "pura do mesmo tamanho: %.1f\n",
                  s["BM_remessa_400"], N, s["BM_remessa_400"] / s["BM_gravacao_pura"]);
    }
    if (s.count("BM_remessa_240")) {
      std::printf("BM_remessa_240: %.3f s para %d boletos (%.3f s por 100.000)\n", s["BM_remessa_240"],
                  N240, s["BM_remessa_240"] * N / N240);
    }
  }
  if (s.count("BM_leitura_retorno")) {
    std::printf("BM_leitura_retorno: %.3f s para %d linhas (meta < 0,3 s)\n",
                s["BM_leitura_retorno"], N);
  }
  if (s.count("BM_aplicacao_retorno") && s.count("BM_piso_sqlite_updates") && s["BM_piso_sqlite_updates"] > 0) {
    std::printf("BM_aplicacao_retorno: %.2f s para %d linhas (%d baixas de parcela); razão sobre o piso "
                "do SQLite puro: %.1f\n",
                s["BM_aplicacao_retorno"], N, LIQUIDACOES, s["BM_aplicacao_retorno"] / s["BM_piso_sqlite_updates"]);
  }
  std::error_code e;
  // The overload with error_code does not throw, so a run that never wrote the file still ends
  // normally.
  fs::remove(ARQUIVO, e);
  return 0;
}
