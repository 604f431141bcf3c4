// Consulta da trilha de auditoria sobre 1.000.000 de linhas (um ano de ações de 20 terminais):
// pelo serviço (consulta do catálogo, Registro, identificador do terminal, JSON das linhas)
// contra a mesma consulta preparada direto no SQLite, lendo as mesmas colunas. Sem filtro (as 500
// mais novas), um mês, e um mês com o tipo de ação. No fim imprime as razões serviço / SQLite
// direto e, para mostrar o que o índice no instante vale, a consulta direta sem ele.
#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>
#include <sqlite3.h>

#include <cstdio>
#include <string>
#include <vector>

#include "bench/apoio_fixtures.hpp"
#include "core/services/sistema/sistema_service.hpp"

using namespace quelta;

namespace {

// Compares reading an audit log through the service with running an equivalent query directly on
// SQLite, for three filters. The first call to base() creates 20 terminals and a million log rows,
// commits them and opens the raw connection pool, so it must come before the service is called.
// Each filter goes down both paths, first under the benchmark library and then in main, which
// checks that the row counts agree and prints medians, ratios and the time without an index.
constexpr int LINHAS = 1000000;

struct Filtro {
  const char* nome;
  const char* inicio;
  const char* fim;
  const char* acao;
};
// The benchmarks below pick their filter by position and keep a pointer to it, so the order
// matters and the array must live as long as the program.
const Filtro FILTROS[] = {
    {"sem filtro", "", "", ""},
    {"um mes", "2026-06-01", "2026-06-30", ""},
    {"um mes e acao", "2026-06-01", "2026-06-30", "CupomCancelado"},
};

struct Base : bench_apoio::PastaBench {
  Base() : PastaBench("quelta_bench_auditoria") {
    database::Sessao s = database::nova_sessao();
    // The log rows refer to these terminals as 1 + i % 20, which relies on the new table numbering
    // them 1 to 20.
    for (int i = 1; i <= 20; ++i) {
      database::Registro t = s.novo("terminais");
      t.definir("nome", "Caixa " + std::to_string(i));
      t.definir("identificador", "PDV" + std::to_string(i));
    }
    s.commit();
    // Um ano de linhas, uma a cada ~31,5 s, com os cinco tipos e os terminais alternados.
    s.executar(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?) "
        "INSERT INTO registros_auditoria (uuid, criado_em, alterado_em, pendente_sincronizacao, "
        "row_version, data_hora, acao, usuario_nome, autorizado_por_nome, terminal_id, descricao, "
        "documento, valor, ativo) "
        "SELECT lower(hex(randomblob(16))), '2026-01-01 00:00:00.000000', '2026-01-01 00:00:00.000000', "
        "1, 1, strftime('%Y-%m-%d %H:%M:%S', 1767225600 + i * 31, 'unixepoch') || '.000000', "
        "CASE i % 5 WHEN 0 THEN 'DescontoAutorizado' WHEN 1 THEN 'CupomCancelado' "
        "WHEN 2 THEN 'DiferencaCaixaTratada' WHEN 3 THEN 'VendaDevolvida' ELSE 'VendaTrocada' END, "
        "'Operador ' || (i % 37), CASE WHEN i % 3 = 0 THEN 'Supervisor' END, 1 + i % 20, "
        "'Ação número ' || i, 'CUPOM-' || i, (i % 1000) / 10.0, 1 FROM n",
        {Valor(int64_t{LINHAS})});
    s.commit();
    abrir_pool_direto();
  }
};

Base& base() {
  static Base b;
  return b;
}

size_t pelo_servico(const Filtro& f) {
  database::Sessao s = database::nova_sessao();
  return sistema::auditoria(s, f.inicio, f.fim, f.acao)["linhas"].size();
}

size_t direto(const Filtro& f, bool com_indice = true) {
  auto con = base().pool->tomar();
  sqlite3* db = con->bruta();
  std::string sql =
      "SELECT a.id, a.data_hora, a.acao, a.usuario_nome, a.autorizado_por_nome, t.identificador, "
      "a.documento, a.descricao, a.valor FROM registros_auditoria a ";
  // NOT INDEXED qualifies the table named just before it, so it has to be appended before the LEFT
  // JOIN.
  if (!com_indice) sql += "NOT INDEXED ";
  // The constant condition lets each optional filter begin with AND, whichever of them are
  // present.
  sql += "LEFT JOIN terminais t ON t.id = a.terminal_id WHERE 1 = 1";
  std::vector<std::string> p;
  // The comma operator puts both actions under the same if, so each placeholder added to the text
  // has its value in p, in the same order.
  if (*f.inicio) sql += " AND a.data_hora >= ?", p.push_back(std::string(f.inicio) + " 00:00:00.000000");
  // The final day is included up to its last microsecond, matching the six decimals stored in
  // data_hora.
  if (*f.fim) sql += " AND a.data_hora <= ?", p.push_back(std::string(f.fim) + " 23:59:59.999999");
  if (*f.acao) sql += " AND a.acao = ?", p.push_back(f.acao);
  sql += " ORDER BY a.data_hora DESC, a.id DESC LIMIT 500";
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr);
  // Parameters are numbered from 1 while p starts at 0.
  for (size_t i = 0; i < p.size(); ++i) sqlite3_bind_text(st, int(i + 1), p[i].c_str(), -1, SQLITE_TRANSIENT);
  size_t n = 0;
  std::vector<std::string> textos;
  while (sqlite3_step(st) == SQLITE_ROW) {
    // The 9 must match the number of columns in the SELECT. Text is copied into strings so that
    // this path also pays for taking the data out of SQLite; numbers and NULLs go through the
    // double reading.
    for (int c = 0; c < 9; ++c) {
      if (sqlite3_column_type(st, c) == SQLITE_TEXT)
        textos.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(st, c)));
      else
        benchmark::DoNotOptimize(sqlite3_column_double(st, c));
    }
    ++n;
  }
  sqlite3_finalize(st);
  base().pool->devolver(std::move(con));
  return n;
}

void BM_Servico(benchmark::State& st, const Filtro* f) {
  base();
  for (auto _ : st) benchmark::DoNotOptimize(pelo_servico(*f));
}
void BM_SqliteDireto(benchmark::State& st, const Filtro* f) {
  base();
  for (auto _ : st) benchmark::DoNotOptimize(direto(*f));
}

BENCHMARK_CAPTURE(BM_Servico, sem_filtro, &FILTROS[0])->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SqliteDireto, sem_filtro, &FILTROS[0])->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Servico, um_mes, &FILTROS[1])->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SqliteDireto, um_mes, &FILTROS[1])->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Servico, um_mes_e_acao, &FILTROS[2])->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SqliteDireto, um_mes_e_acao, &FILTROS[2])->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  for (const Filtro& f : FILTROS) {
    // Only the counts are compared, not the contents. The direct query stops at 500, so the
    // service must return 500 rows too for the check to stay silent.
    if (pelo_servico(f) != direto(f)) std::printf("%s: contagens diferentes!\n", f.nome);
    const double m = bench_apoio::mediana_ms([&] { pelo_servico(f); }, 9);
    const double d = bench_apoio::mediana_ms([&] { direto(f); }, 9);
    // Three runs instead of nine, as each one has to go through the whole million rows and sort
    // the matches.
    const double sem = bench_apoio::mediana_ms([&] { direto(f, false); }, 3);
    std::printf("auditoria %s: serviço %.2f ms, SQLite direto %.2f ms, razão %.2f; direto sem o índice %.1f ms\n",
                f.nome, m, d, m / d, sem);
  }
  benchmark::Shutdown();
  return 0;
}
