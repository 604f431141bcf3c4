// Relatórios e painel sobre volume: 1.000.000 de vendas com 3.000.000 de itens num ano (até
// hoje) e 2.000 produtos, gerados por bench/apoio_vendas.hpp.
// - vendas (a lista dos últimos 30 dias, ~82.000 linhas, com a resposta montada) contra a mesma
//   consulta direto no SQLite montando o mesmo JSON;
// - faturamento do ano (por dia) e curva ABC do ano (por produto) contra o GROUP BY cru com
//   SUM de REAL;
// - graficos e resumo do painel contra os GROUP BY crus das mesmas séries.
// No fim imprime as medianas e a razão serviço / referência de cada caso; depois cria um índice
// em vendas(data) só neste arquivo de teste e mede de novo, para mostrar o que ele mudaria.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <functional>
#include <map>
#include <string>

#include <nlohmann/json.hpp>

#include "bench/apoio_fixtures.hpp"
#include "bench/apoio_vendas.hpp"
#include "core/services/relatorios/dashboard_service.hpp"
#include "core/services/relatorios/relatorio_service.hpp"

using namespace quelta;

namespace {

// Fixed once at start-up, so the fixture, the service calls and the raw queries agree on the day
// even if the run crosses midnight UTC.
const Data HOJE = Data::hoje_utc();
// Both ends of a range count, so going back 29 days gives 30 days with today, and 364 gives 365.
const std::string MES_DE = HOJE.mais_dias(-29).iso(), ANO_DE = HOJE.mais_dias(-364).iso();
// Exclusive upper bound for the raw queries. The data column may carry a time after the date, so
// "< tomorrow" keeps all of today, while "<= today" as text would drop a sale at 10:00 today.
const std::string ATE = HOJE.mais_dias(1).iso();

// Built once and shared by all cases. The products are committed before the sales are loaded
// through a raw connection.
struct Base : bench_apoio::PastaBench {
  Base() : PastaBench("quelta_bench_relatorios") {
    database::Sessao s = database::nova_sessao();
    // Products already in the base would add to the 2,000 generated next and change the volume
    // measured.
    s.executar("DELETE FROM produtos");
    s.commit();
    bench_apoio::gerar_produtos(s, 2000);
    abrir_pool_direto();
    auto con = pool->tomar();
    // 1,000,000 sales of 3 items give the 3,000,000 items; 365 days ending at HOJE fill the range
    // from ANO_DE to today.
    bench_apoio::gerar_vendas(con->bruta(), {.vendas = 1'000'000, .itens_por_venda = 3, .dias = 365, .ultimo_dia = HOJE});
    // ANALYZE gives the planner statistics on the loaded tables; the checkpoint empties the WAL of
    // the load so that the first measurements don't read through it.
    sqlite3_exec(con->bruta(), "ANALYZE; PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr);
    pool->devolver(std::move(con));
  }
};

// Built on the first call and kept until the program ends, so whoever calls first pays for the
// whole load.
Base& base() {
  static Base b;
  return b;
}

// Turns a NULL column into "", since callers build strings from the pointer. The text belongs to
// SQLite and lasts only until the next step, so callers must copy it at once.
const char* texto_col(sqlite3_stmt* st, int c) {
  const unsigned char* t = sqlite3_column_text(st, c);
  return t ? reinterpret_cast<const char*>(t) : "";
}

// Roda a consulta crua com os textos dados e chama `linha` a cada linha.
void cru(const char* sql, std::initializer_list<std::string> ps, const std::function<void(sqlite3_stmt*)>& linha) {
  auto con = base().pool->tomar();
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(con->bruta(), sql, -1, &st, nullptr);
  int i = 0;
  // SQLite numbers parameters from 1, hence the increment before use: in vendas_cru MES_DE goes to
  // 1 and ATE to 2. SQLITE_TRANSIENT makes SQLite keep its own copy.
  for (const std::string& p : ps) sqlite3_bind_text(st, ++i, p.c_str(), -1, SQLITE_TRANSIENT);
  while (sqlite3_step(st) == SQLITE_ROW) linha(st);
  // Finalized before the connection goes back, so that no statement stays open on a pooled
  // connection.
  sqlite3_finalize(st);
  base().pool->devolver(std::move(con));
}

// The dump makes the JSON text part of the measured cost, and its size is a result the compiler
// can't discard.
size_t relatorio(const char* chave, const std::string& de) {
  database::Sessao s = database::nova_sessao();
  return relatorio_service::gerar(s, chave, de, HOJE.iso(), HOJE).dump().size();
}

size_t vendas_servico() { return relatorio("vendas", MES_DE); }
size_t vendas_cru() {
  Json linhas = Json::array();
  double total = 0;
  // The subquery counts the items sale by sale. Status is not filtered here, so cancelled sales
  // are listed and summed, unlike in the revenue and ABC queries.
  cru("SELECT v.numero, v.data, v.forma_pagamento, v.status, (SELECT COUNT(*) FROM venda_itens i WHERE i.venda_id = v.id), "
      "v.total FROM vendas v WHERE v.tipo = 'Venda' AND v.data >= ? AND v.data < ? ORDER BY v.numero",
      {MES_DE, ATE}, [&](sqlite3_stmt* st) {
        total += sqlite3_column_double(st, 5);
        linhas.push_back(Json{{"numero", sqlite3_column_int64(st, 0)}, {"data", texto_col(st, 1)},
                              {"forma_pagamento", texto_col(st, 2)}, {"status", texto_col(st, 3)},
                              {"itens", sqlite3_column_int64(st, 4)}, {"total", sqlite3_column_double(st, 5)}});
      });
  return Json{{"linhas", std::move(linhas)}, {"total", total}}.dump().size();
}

size_t faturamento_servico() { return relatorio("faturamento", ANO_DE); }
size_t faturamento_cru() {
  std::map<std::string, double> dias;
  // GROUP BY 1 groups by the day cut from the text: "2026-03-01 08:15:00" counts under
  // "2026-03-01". SQLite returns one row per day, so each map key is added to once.
  cru("SELECT substr(data, 1, 10), SUM(total) FROM vendas WHERE tipo = 'Venda' AND status <> 'Cancelada' "
      "AND data >= ? AND data < ? GROUP BY 1",
      {ANO_DE, ATE}, [&](sqlite3_stmt* st) { dias[texto_col(st, 0)] += sqlite3_column_double(st, 1); });
  return dias.size();
}

size_t abc_servico() { return relatorio("curva_abc", ANO_DE); }
size_t abc_cru() {
  size_t n = 0;
  // The join yields one row per item, and the sort by value needs every product's sum before the
  // first row comes out.
  cru("SELECT i.produto_id, SUM(i.quantidade), SUM(i.total) AS valor FROM vendas v JOIN venda_itens i ON i.venda_id = v.id "
      "WHERE v.tipo = 'Venda' AND v.status <> 'Cancelada' AND v.data >= ? AND v.data < ? GROUP BY i.produto_id "
      "ORDER BY valor DESC",
      {ANO_DE, ATE}, [&](sqlite3_stmt*) { ++n; });
  return n;
}

size_t graficos_servico() {
  database::Sessao s = database::nova_sessao();
  return dashboard_service::series(s, HOJE).dump().size();
}
size_t graficos_cru() {
  size_t n = 0;
  // The values are not read, but SQLite has already computed the sums by the time it hands over a
  // row.
  const auto contar = [&](sqlite3_stmt*) { ++n; };
  cru("SELECT substr(data, 1, 10), SUM(total), COUNT(*) FROM vendas WHERE tipo = 'Venda' AND status <> 'Cancelada' "
      "AND data >= ? GROUP BY 1",
      {HOJE.mais_dias(-13).iso()}, contar);
  cru("SELECT forma_pagamento, SUM(total) AS valor, COUNT(*) FROM vendas WHERE tipo = 'Venda' AND status <> 'Cancelada' "
      "AND data >= ? GROUP BY 1 ORDER BY valor DESC",
      {HOJE.mais_dias(-29).iso()}, contar);
  cru("SELECT i.descricao, SUM(i.total) AS valor, SUM(i.quantidade) FROM vendas v JOIN venda_itens i ON i.venda_id = v.id "
      "WHERE v.tipo = 'Venda' AND v.status <> 'Cancelada' AND v.data >= ? GROUP BY 1 ORDER BY valor DESC LIMIT 6",
      {HOJE.mais_dias(-29).iso()}, contar);
  // With no lower bound on the due date, overdue instalments of any age count too.
  cru("SELECT t.tipo, SUM(p.valor) FROM parcelas_financeiras p JOIN titulos_financeiros t ON t.id = p.titulo_id "
      "WHERE p.data_vencimento < ? GROUP BY 1",
      {HOJE.mais_dias(30).iso()}, contar);
  return n;
}

size_t resumo_servico() {
  database::Sessao s = database::nova_sessao();
  return dashboard_service::resumo(s, HOJE).dump().size();
}
size_t resumo_cru() {
  size_t n = 0;
  cru("SELECT COUNT(*), SUM(total) FROM vendas WHERE data >= ?", {HOJE.iso()}, [&](sqlite3_stmt*) { ++n; });
  // The condition is worth 0 or 1, so its SUM counts products: minimum 5 with stock 3 adds 1,
  // minimum 0 adds nothing.
  cru("SELECT COUNT(*), SUM(estoque_minimo > 0 AND estoque < estoque_minimo) FROM produtos WHERE ativo = 1", {},
      [&](sqlite3_stmt*) { ++n; });
  return n;
}

void BM_Caso(benchmark::State& st, size_t (*f)()) {
  // Called outside the loop so that building the fixture can never fall inside the timing.
  base();
  for (auto _ : st) benchmark::DoNotOptimize(f());
}

BENCHMARK_CAPTURE(BM_Caso, vendas_servico, vendas_servico)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(BM_Caso, vendas_cru, vendas_cru)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(BM_Caso, faturamento_servico, faturamento_servico)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(BM_Caso, faturamento_cru, faturamento_cru)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(BM_Caso, curva_abc_servico, abc_servico)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(BM_Caso, curva_abc_cru, abc_cru)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(BM_Caso, graficos_servico, graficos_servico)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(BM_Caso, graficos_cru, graficos_cru)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(BM_Caso, resumo_servico, resumo_servico)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(BM_Caso, resumo_cru, resumo_cru)->Unit(benchmark::kMillisecond)->Iterations(1);

void razoes(const char* rotulo) {
  std::printf("-- %s\n", rotulo);
  auto razao = [](const char* nome, size_t (*servico)(), size_t (*ref)()) {
    // Each side runs 3 times and the medians are divided: 300 ms against 200 ms prints 1.50, so
    // above 1 the service is slower.
    const double a = bench_apoio::mediana_ms([&] { servico(); }, 3);
    const double b = bench_apoio::mediana_ms([&] { ref(); }, 3);
    std::printf("%-30s serviço %9.1f ms  referência %9.1f ms  razão %.2f\n", nome, a, b, a / b);
  };
  razao("vendas (30 dias)", vendas_servico, vendas_cru);
  razao("faturamento (1 ano)", faturamento_servico, faturamento_cru);
  razao("curva_abc (1 ano)", abc_servico, abc_cru);
  razao("graficos do painel", graficos_servico, graficos_cru);
  razao("resumo do painel", resumo_servico, resumo_cru);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  const auto antes = std::chrono::steady_clock::now();
  base();
  std::printf("fixture: 1.000.000 vendas e 3.000.000 itens em %.1f s\n",
              std::chrono::duration<double>(std::chrono::steady_clock::now() - antes).count());
  benchmark::RunSpecifiedBenchmarks();
  // Must come before the index is created, because the index stays in the file from then on.
  razoes("sem índice em vendas(data) (o esquema de hoje)");
  {
    // The block commits the index and closes the session before the second measurement; the new
    // ANALYZE lets the planner weigh the index.
    database::Sessao s = database::nova_sessao();
    s.executar("CREATE INDEX ix_bench_vendas_data ON vendas (data)");
    s.executar("ANALYZE");
    s.commit();
  }
  razoes("com índice em vendas(data) (só neste arquivo de medida)");
  benchmark::Shutdown();
  return 0;
}
