// Tabela IBPT: importar um CSV de 20.000 linhas (decodificação, leitura, troca da tabela da UF)
// e aplicar a 10.000 produtos, contra o SQLite direto na mesma execução: a mesma troca com DELETE
// e INSERT preparado numa transação, e a aplicação com um UPDATE ... FROM sobre a tabela. Imprime
// as medianas e as razões serviço / direto (o direto usa a carga nacional para todos).
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <string>

#include <nlohmann/json.hpp>

#include "bench/apoio_fixtures.hpp"
#include "core/database/conexao.hpp"
#include "core/database/database.hpp"
#include "core/services/fiscal/fiscal_tabelas_service.hpp"

using namespace quelta;

namespace {

// With this many rows the highest code is 10000000 + 19999 × 37 = 10739963, still eight digits. A
// much larger count would have to respect that width.
constexpr int LINHAS = 20000;
constexpr int PRODUTOS = 10000;

// NCMs distintos de 8 dígitos; os produtos usam os primeiros 2.000, espalhados.
std::string ncm(int i) { return std::to_string(10000000 + i * 37); }

// The text is built on the first call and kept, so later imports read the same string without
// generating it again.
const std::string& arquivo() {
  static const std::string csv = [] {
    std::string t = "codigo;ex;tipo;descricao;nacionalfederal;importadosfederal;estadual;municipal;vigenciainicio;"
                    "vigenciafim;chave;versao;fonte\n";
    // Row 31 gets code 10001147, national rate 1,45 and imported rate 3,10. The description is
    // quoted because it contains the separator, so a reader that ignored quotes would shift the
    // columns after it. importar_direto binds the same rates as numbers.
    for (int i = 0; i < LINHAS; ++i)
      t += ncm(i) + ";;0;\"Mercadoria " + std::to_string(i) + "; classe\";" + std::to_string(i % 30) + ",45;" +
           std::to_string(i % 30 + 2) + ",10;18,00;0,00;01/01/2026;31/03/2026;A1B2C3;26.1.A;IBPT\n";
    return t;
  }();
  return csv;
}

struct Base : bench_apoio::PastaBench {
  Base() : PastaBench("quelta_bench_ibpt") {
    database::Sessao s = database::nova_sessao();
    bench_apoio::gerar_produtos(s, PRODUTOS);
    // Twenty blocks of 500 products, each with one code. For i = 500, ids 501 to 1000 get ncm(100)
    // = 10003700 and origin 0; blocks at multiples of 1000 get origin 1. The highest index used is
    // 1900, so each code exists in the imported table.
    for (int i = 0; i < PRODUTOS; i += 500)
      s.executar("UPDATE produtos SET ncm = ?, origem = ? WHERE id BETWEEN ? AND ?",
                 {Valor(ncm(i / 5)), Valor(int64_t{i % 1000 == 0 ? 1 : 0}), Valor(int64_t{i + 1}), Valor(int64_t{i + 500})});
    s.commit();
    abrir_pool_direto();
  }
};

Base& base() {
  static Base b;
  return b;
}

// Each run replaces the rows of SP, so repeated runs start from a table of the same size. The
// session requires base() to have run.
int64_t importar_servico() {
  database::Sessao s = database::nova_sessao();
  return fiscal::importar_ibpt(s, arquivo(), "SP")["importados"].get<int64_t>();
}

int64_t aplicar_servico() {
  database::Sessao s = database::nova_sessao();
  s.executar("UPDATE produtos SET percentual_tributos = NULL");  // para sempre haver o que gravar
  s.commit();
  return fiscal::aplicar_ibpt_nos_produtos(s, "SP")["atualizados"].get<int64_t>();
}

void executar(sqlite3* db, const char* sql) { sqlite3_exec(db, sql, nullptr, nullptr, nullptr); }

// O direto recebe as linhas já separadas: mede só o que o banco faz.
int64_t importar_direto() {
  auto con = base().pool->tomar();
  sqlite3* db = con->bruta();
  // The delete and the inserts share one transaction, so other connections see either the old
  // table or the complete new one.
  executar(db, "BEGIN IMMEDIATE");
  executar(db, "DELETE FROM tabela_ibpt WHERE uf = 'SP'");
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(db,
      "INSERT INTO tabela_ibpt (uuid, criado_em, alterado_em, pendente_sincronizacao, row_version, ncm, excecao, uf, "
      "descricao, nacional_federal, importados_federal, estadual, municipal, versao, vigencia_inicio, vigencia_fim, ativo) "
      "VALUES (lower(hex(randomblob(16))), ?1, ?1, 1, 1, ?2, '0', 'SP', ?3, ?4, ?5, 18, 0, '26.1.A', "
      "'2026-01-01 00:00:00.000000', '2026-03-31 00:00:00.000000', 1)", -1, &st, nullptr);
  for (int i = 0; i < LINHAS; ++i) {
    const std::string n = ncm(i), d = "Mercadoria " + std::to_string(i) + "; classe";
    sqlite3_bind_text(st, 1, "2026-03-01 10:00:00.000000", -1, SQLITE_STATIC);
    // n and d die at the end of each iteration while the statement lives on, so SQLite is told to
    // copy them. The literal date above needs no copy.
    sqlite3_bind_text(st, 2, n.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(st, 3, d.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_double(st, 4, i % 30 + 0.45);
    sqlite3_bind_double(st, 5, i % 30 + 2.10);
    sqlite3_step(st);
    sqlite3_reset(st);
  }
  sqlite3_finalize(st);
  executar(db, "COMMIT");
  base().pool->devolver(std::move(con));
  return LINHAS;
}

int64_t aplicar_direto() {
  auto con = base().pool->tomar();
  sqlite3* db = con->bruta();
  executar(db, "UPDATE produtos SET percentual_tributos = NULL");
  executar(db, "BEGIN IMMEDIATE");
  // The inner query yields one row per code. With min(id) as the lone aggregate, SQLite takes the
  // other columns from the row holding that minimum, so the oldest entry wins. For ncm(100) the
  // total is 10.45 + 18 + 0 = 28.45.
  executar(db,
           "UPDATE produtos SET percentual_tributos = t.total, alterado_em = '2026-03-01 10:00:00.000000' FROM "
           "(SELECT ncm, min(id) AS primeiro, nacional_federal + estadual + municipal AS total FROM tabela_ibpt "
           "WHERE uf = 'SP' AND ativo = 1 GROUP BY ncm) AS t WHERE produtos.ativo = 1 AND produtos.ncm = t.ncm");
  // Read while the connection is still held: the next write on it would replace the count.
  const int64_t n = sqlite3_changes(db);
  executar(db, "COMMIT");
  base().pool->devolver(std::move(con));
  return n;
}

using Caminho = int64_t (*)();
void BM_Ibpt(benchmark::State& st, Caminho caminho) {
  base();
  for (auto _ : st) benchmark::DoNotOptimize(caminho());
}
// The import cases are registered ahead of the apply cases, which read the SP rows that an import
// leaves behind. Benchmarks run in registration order.
BENCHMARK_CAPTURE(BM_Ibpt, importar_20000_servico, importar_servico)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Ibpt, importar_20000_direto, importar_direto)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Ibpt, aplicar_10000_servico, aplicar_servico)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Ibpt, aplicar_10000_direto, aplicar_direto)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  base();
  // Imports again come before the apply runs, so the table is loaded even when a filter skipped
  // the benchmarks. The sessions also need the base() call above.
  const double is = bench_apoio::mediana_ms([] { importar_servico(); }, 5);
  const double id = bench_apoio::mediana_ms([] { importar_direto(); }, 5);
  const double as = bench_apoio::mediana_ms([] { aplicar_servico(); }, 5);
  const double ad = bench_apoio::mediana_ms([] { aplicar_direto(); }, 5);
  std::printf("IBPT: importar 20.000 linhas: serviço %.1f ms, SQLite direto %.1f ms, razão %.2f\n", is, id, is / id);
  std::printf("IBPT: aplicar a 10.000 produtos: serviço %.1f ms, SQLite direto %.1f ms, razão %.2f\n", as, ad, as / ad);
  benchmark::Shutdown();
  return 0;
}
