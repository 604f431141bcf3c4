// Apuração de ICMS e resumo de PIS/COFINS de um mês com 100 mil itens de saída (5 mil notas de
// 20 itens), 20 mil itens de entrada escriturados, 200 bens no CIAP e outro mês inteiro de notas
// em volta, contra a consulta SQLite crua das mesmas somas (em ponto flutuante, sem o CIAP, sem a
// competência conferida e sem o mês anterior). Imprime as medianas e a razão serviço / direto.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <string>

#include <nlohmann/json.hpp>

#include "bench/apoio_fixtures.hpp"
#include "core/services/fiscal/apuracao_icms.hpp"
#include "core/services/fiscal/efd.hpp"

using namespace quelta;

namespace {

// Times two tax services against raw SQL over one generated database and prints medians and
// ratios. The first call to base() fills the database, commits it and opens a pool of raw
// connections; the service functions then open their own sessions, while somar_direto borrows a
// connection from that pool. The service functions never call base() themselves, so whoever runs
// them must have called it first. March 2025 is the month measured, and the rows around it exist
// to be filtered out.
constexpr int NOTAS_SAIDA = 5000;
constexpr int NOTAS_ENTRADA = 1000;
constexpr int ITENS_POR_NOTA = 20;

// Notas e itens de um lado num mês, gravados por INSERT ... SELECT (a geração não é o que se mede).
void gerar_notas(database::Sessao& s, bool saida, int notas, const std::string& mes, const char* status) {
  const std::string tn = saida ? "notas_saida" : "notas_entrada";
  const std::string ti = saida ? "itens_nota_saida" : "itens_nota_entrada";
  const std::string fk = saida ? "nota_saida_id" : "nota_entrada_id";
  // The highest id already present becomes the offset for the new items, 0 on an empty table. The
  // item insert relies on the new notes taking the consecutive ids base + 1 to base + notas.
  const auto antes = s.consultar("SELECT COALESCE(max(id), 0) FROM " + tn).linhas.front().front();
  const int64_t base = std::get<int64_t>(antes);
  // The day is 1 + k % 28, so it stays between 01 and 28 and exists in every month, February
  // included: k = 27 gives 28 and k = 28 gives 01. The total of 250.5 is 20 items of 12.525. The
  // recursion emits its first row before testing the limit, so notas must be at least 1.
  s.executar("WITH RECURSIVE n(k) AS (SELECT 1 UNION ALL SELECT k + 1 FROM n WHERE k < ?1) "
             "INSERT INTO " + tn + " (uuid, criado_em, alterado_em, pendente_sincronizacao, row_version, numero, modelo, "
             "finalidade, data_emissao, status, valor_produtos, valor_desconto, valor_total, ativo" +
                 (saida ? ", ind_presenca" : "") +
                 ") SELECT lower(hex(randomblob(16))), ?2, ?2, 1, 1, k, '55', 'Normal', "
                 "?3 || '-' || printf('%02d', 1 + k % 28) || ' 10:00:00.000000', ?4, 250.5, 0, 250.5, 1" +
                 (saida ? ", 1" : "") + " FROM n",
             {Valor(int64_t{notas}), Valor(std::string("2025-01-01 00:00:00.000000")), Valor(mes), Valor(std::string(status))});
  // k counts items from 0, and the integer division k / ?4 picks the note while k % ?4 gives the
  // position in it. With base 5000, k = 0 to 19 go to note 5001 with sequencia 0 to 19, and k = 20
  // starts note 5002. The remainders by 97, 13 and 17 vary the taxes without random numbers, so
  // each run sums the same amounts.
  s.executar("WITH RECURSIVE n(k) AS (SELECT 0 UNION ALL SELECT k + 1 FROM n WHERE k < ?1 - 1) "
             "INSERT INTO " + ti + " (uuid, criado_em, alterado_em, pendente_sincronizacao, row_version, " + fk +
                 ", sequencia, descricao, quantidade, valor_unitario, desconto, frete, seguro, outras_despesas, valor_total, "
                 "base_calculo_icms, valor_icms, valor_icms_st, valor_ipi, valor_pis, valor_cofins) "
                 "SELECT lower(hex(randomblob(16))), ?2, ?2, 1, 1, ?3 + 1 + k / ?4, k % ?4, 'Item', 1, 12.525, 0, 0, 0, 0, "
                 "12.53, 12.53, round(1.01 + (k % 97) * 0.13, 2), 0, 0, round(0.21 + (k % 13) * 0.01, 2), "
                 "round(0.95 + (k % 17) * 0.05, 2) FROM n",
             {Valor(int64_t{notas} * ITENS_POR_NOTA), Valor(std::string("2025-01-01 00:00:00.000000")), Valor(base),
              Valor(int64_t{ITENS_POR_NOTA})});
}

struct Base : bench_apoio::PastaBench {
  Base() : PastaBench("quelta_bench_apuracao") {
    database::Sessao s = database::nova_sessao();
    gerar_notas(s, true, NOTAS_SAIDA, "2025-03", "Autorizada");
    gerar_notas(s, true, NOTAS_SAIDA / 2, "2025-04", "Autorizada");
    // Cancelled notes inside the measured month make the status filter discard rows that the date
    // range alone would accept.
    gerar_notas(s, true, 200, "2025-03", "Cancelada");
    gerar_notas(s, false, NOTAS_ENTRADA, "2025-03", "Escriturada");
    gerar_notas(s, false, NOTAS_ENTRADA / 2, "2025-02", "Escriturada");
    // Entry dates spread over the twelve months of 2024. The oldest, January 2024, is 14 months
    // before March 2025, well short of the 48 instalments, so no asset has run out by the measured
    // month.
    s.executar("WITH RECURSIVE n(k) AS (SELECT 1 UNION ALL SELECT k + 1 FROM n WHERE k < 200) "
               "INSERT INTO bens_imobilizados (uuid, criado_em, alterado_em, pendente_sincronizacao, row_version, descricao, "
               "data_entrada, valor_icms_credito, numero_parcelas, encerrado, ativo) SELECT lower(hex(randomblob(16))), "
               "'2024-01-01 00:00:00.000000', '2024-01-01 00:00:00.000000', 1, 1, 'Bem ' || k, "
               "'2024-' || printf('%02d', 1 + k % 12) || '-15 00:00:00.000000', 1000 + k, 48, 0, 1 FROM n");
    // The commit has to come before any other connection reads, because uncommitted rows are
    // visible only to the connection that wrote them.
    s.commit();
    abrir_pool_direto();
  }
};

// The function-local static builds the database on the first call and hands back the same one
// afterwards.
Base& base() {
  static Base b;
  return b;
}

// Opening the session is part of the time measured. get<double> throws if the field is not a
// number, so a change in the shape of the result stops the run.
double apuracao_servico() {
  database::Sessao s = database::nova_sessao();
  return fiscal::apuracao_icms(s, 2025, 3)["icms_a_recolher"].get<double>();
}

double contribuicoes_servico() {
  database::Sessao s = database::nova_sessao();
  return fiscal::efd_contribuicoes(s, 2025, 3)["total_a_recolher"].get<double>();
}

// A mesma soma dos itens do mês pela consulta crua, no SQLite direto.
double somar_direto(const char* sql) {
  auto con = base().pool->tomar();
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(con->bruta(), sql, -1, &st, nullptr);
  double total = 0;
  // Adding up every column forces each subquery to be evaluated and read. A SUM over no rows is
  // NULL, which sqlite3_column_double reads as 0.
  while (sqlite3_step(st) == SQLITE_ROW)
    for (int c = 0; c < sqlite3_column_count(st); ++c) total += sqlite3_column_double(st, c);
  // The statement belongs to the borrowed connection, so it is finalized before the connection
  // goes back to the pool.
  sqlite3_finalize(st);
  base().pool->devolver(std::move(con));
  return total;
}

// Output and input tax are added together here, not subtracted, so the figure is not the tax
// payable and only its time is compared. Dates compare as text: '2025-03-28 10:00:00.000000' sorts
// before '2025-04-01', and the exclusive upper bound takes in the whole last day.
double apuracao_direto() {
  return somar_direto(
      "SELECT (SELECT SUM(i.valor_icms) FROM itens_nota_saida i JOIN notas_saida n ON n.id = i.nota_saida_id "
      "WHERE n.data_emissao >= '2025-03-01' AND n.data_emissao < '2025-04-01' AND n.status NOT IN "
      "('Cancelada', 'Rejeitada', 'Denegada', 'Rascunho')), "
      "(SELECT SUM(i.valor_icms) FROM itens_nota_entrada i JOIN notas_entrada n ON n.id = i.nota_entrada_id "
      "WHERE n.data_emissao >= '2025-03-01' AND n.data_emissao < '2025-04-01' AND n.status = 'Escriturada')");
}

// The notes' total has its own subquery without the items, since the join would count each note 20
// times. For March it is 5000 × 250.5 = 1,252,500.
double contribuicoes_direto() {
  return somar_direto(
      "SELECT (SELECT SUM(i.valor_pis) + SUM(i.valor_cofins) FROM itens_nota_saida i JOIN notas_saida n "
      "ON n.id = i.nota_saida_id WHERE n.data_emissao >= '2025-03-01' AND n.data_emissao < '2025-04-01' AND n.status "
      "NOT IN ('Cancelada', 'Rejeitada', 'Denegada', 'Rascunho')), "
      "(SELECT SUM(i.valor_pis) + SUM(i.valor_cofins) FROM itens_nota_entrada i JOIN notas_entrada n "
      "ON n.id = i.nota_entrada_id WHERE n.data_emissao >= '2025-03-01' AND n.data_emissao < '2025-04-01' AND "
      "n.status = 'Escriturada'), (SELECT SUM(valor_total) FROM notas_saida n WHERE n.data_emissao >= '2025-03-01' "
      "AND n.data_emissao < '2025-04-01' AND n.status NOT IN ('Cancelada', 'Rejeitada', 'Denegada', 'Rascunho'))");
}

using Caminho = double (*)();

void BM_Apuracao(benchmark::State& st, Caminho caminho) {
  // Called outside the loop so that generating the data stays out of the timing.
  base();
  for (auto _ : st) benchmark::DoNotOptimize(caminho());
}

BENCHMARK_CAPTURE(BM_Apuracao, icms_100k_itens_servico, apuracao_servico)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Apuracao, icms_100k_itens_direto, apuracao_direto)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Apuracao, contribuicoes_100k_itens_servico, contribuicoes_servico)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Apuracao, contribuicoes_100k_itens_direto, contribuicoes_direto)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  // When a command-line filter selects no benchmark, nothing has built the database yet, and the
  // medians below need it.
  base();
  const double is = bench_apoio::mediana_ms([] { apuracao_servico(); }, 9);
  const double id = bench_apoio::mediana_ms([] { apuracao_direto(); }, 9);
  const double cs = bench_apoio::mediana_ms([] { contribuicoes_servico(); }, 9);
  const double cd = bench_apoio::mediana_ms([] { contribuicoes_direto(); }, 9);
  std::printf("apuração de ICMS, mês de 100 mil itens de saída: serviço %.1f ms, SQLite direto %.1f ms, razão %.2f\n", is, id,
              is / id);
  std::printf("EFD-Contribuições, mesmo mês: serviço %.1f ms, SQLite direto %.1f ms, razão %.2f\n", cs, cd, cs / cd);
  benchmark::Shutdown();
  return 0;
}
