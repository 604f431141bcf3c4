// Lista de um cadastro pelo motor (consulta do catálogo, Registro, filtro pela dobra Unicode) contra
// a mesma consulta preparada direto no SQLite, lendo as mesmas colunas. 5.000 grupos de
// permissão (um cadastro é um catálogo pequeno; este é um exagero de propósito), com e sem filtro.
// No fim imprime a razão motor / SQLite direto (medianas de 15 rodadas).
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "bench/apoio_fixtures.hpp"
#include "core/database/conexao.hpp"
#include "core/database/database.hpp"
#include "core/services/cadastros/cadastro_service.hpp"

using namespace quelta;

namespace {

constexpr int LINHAS = 5000;

// The constructor fills the table before anything is timed. The id and the other columns not set
// here are left to the engine and the schema.
struct Base : bench_apoio::PastaBench {
  Base() : PastaBench("quelta_bench_cadastro") {
    database::Sessao s = database::nova_sessao();
    const char* nomes[] = {"Gerência", "Caixa", "Estoque"};
    for (int i = 0; i < LINHAS; ++i) {
      database::Registro g = s.novo("grupos_permissao");
      // Names cycle by i % 3, so 1,667 of the 5,000 rows start with "Gerência", and the number
      // keeps each name distinct for the ORDER BY.
      g.definir("nome", std::string(nomes[i % 3]) + " " + std::to_string(i));
      g.definir("descricao", "Grupo de teste número " + std::to_string(i));
      g.definir("permissoes_vevazo", "Clientes,Produtos,Categorias");
    }
    // The rows are committed before the direct pool opens, so its connections can see them.
    s.commit();
    abrir_pool_direto();
  }
};

// The static local builds the data on the first call and keeps it until the process ends.
Base& base() {
  static Base b;
  return b;
}

// Does not call base() itself, so the caller must have built the data first. Opening the session
// is part of the measured cost.
size_t pelo_motor(const std::string& filtro) {
  database::Sessao s = database::nova_sessao();
  return cadastro::listar(s, "grupos_permissao", filtro, true).size();
}

// dobrar is not an SQLite built-in, so the borrowed connection must have it registered for the
// filtered query to prepare.
size_t direto(const std::string& filtro) {
  auto con = base().pool->tomar();
  sqlite3* db = con->bruta();
  std::string sql =
      "SELECT id, uuid, criado_em, alterado_em, pendente_sincronizacao, row_version, dispositivo_origem, "
      "nome, descricao, permissoes_vevazo, permissoes_pdv, ativo FROM grupos_permissao";
  // Both conditions use ?1, so one bind serves them. With an empty filter the SQL has no parameter
  // and the bind below is skipped.
  if (!filtro.empty()) sql += " WHERE instr(dobrar(nome), ?1) > 0 OR instr(dobrar(descricao), ?1) > 0";
  sql += " ORDER BY nome";
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr);
  if (!filtro.empty()) sqlite3_bind_text(st, 1, filtro.c_str(), -1, SQLITE_TRANSIENT);
  size_t n = 0;
  std::vector<std::string> textos;
  while (sqlite3_step(st) == SQLITE_ROW) {
    // The 12 must match the SELECT list: 7 control columns plus 5 of the record. Text is copied
    // into strings kept until the return, and a NULL is read as integer 0.
    for (int c = 0; c < 12; ++c) {
      if (sqlite3_column_type(st, c) == SQLITE_TEXT)
        textos.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(st, c)));
      else
        benchmark::DoNotOptimize(sqlite3_column_int64(st, c));
    }
    ++n;
  }
  // The statement is finalized before the connection goes back, so the next borrower gets it with
  // no open cursor.
  sqlite3_finalize(st);
  base().pool->devolver(std::move(con));
  return n;
}

void BM_Motor(benchmark::State& st, std::string filtro) {
  // Called outside the loop so that building the 5,000 rows stays out of the timing.
  base();
  for (auto _ : st) benchmark::DoNotOptimize(pelo_motor(filtro));
}
void BM_SqliteDireto(benchmark::State& st, std::string filtro) {
  base();
  for (auto _ : st) benchmark::DoNotOptimize(direto(filtro));
}

BENCHMARK_CAPTURE(BM_Motor, tudo, std::string(""))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SqliteDireto, tudo, std::string(""))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Motor, filtro, std::string("gerên"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SqliteDireto, filtro, std::string("gerên"))->Unit(benchmark::kMillisecond);

double mediana_ms(const std::function<void()>& f) { return bench_apoio::mediana_ms(f, 15); }

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  for (const std::string filtro : {"", "gerên"}) {
    const double m = mediana_ms([&] { pelo_motor(filtro); });
    const double d = mediana_ms([&] { direto(filtro); });
    // A ratio above 1 means the engine is slower: 6 ms against 4 ms prints 1.50.
    std::printf("listar %s: motor %.2f ms, SQLite direto %.2f ms, razão %.2f\n",
                filtro.empty() ? "sem filtro" : "com filtro", m, d, m / d);
  }
  benchmark::Shutdown();
  return 0;
}
