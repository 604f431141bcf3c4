// Custo da unidade de trabalho: gravar 1, 100 e 10.000 linhas alteradas por uma Sessao (ler as
// linhas, mudar o preço, commit com o carimbo) contra o mesmo trabalho num laço de UPDATE
// preparado direto no SQLite (mesmas colunas, mesmo carimbo, uma transação). No fim imprime a
// razão sessão / SQLite direto para cada tamanho (meta: até 1,5), lendo a linha inteira e lendo
// só a coluna que muda; e, para a leitura inteira, também contra o SQLite direto que lê as linhas.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <set>
#include <string>

#include "core/comum/data_hora.hpp"
#include "core/comum/decimal.hpp"
#include "core/database/conexao.hpp"
#include "core/database/esquema.hpp"
#include "core/database/sessao.hpp"

using namespace quelta;
using namespace quelta::database;

namespace {

constexpr int64_t LINHAS = 10000;

struct Base {
  std::filesystem::path pasta;
  std::shared_ptr<Pool> pool;

  Base() {
    char modelo[] = "/tmp/quelta_bench_XXXXXX";
    pasta = mkdtemp(modelo);
    pool = Pool::abrir(pasta / "bench.db");
    preparar_esquema(*pool, {});
    Sessao s(pool);
    for (int64_t i = 0; i < LINHAS; ++i) {
      Registro p = s.novo("produtos");
      p.definir("codigo_barras", "789" + std::to_string(1000000 + i));
      p.definir("descricao", "Produto " + std::to_string(i));
      p.definir("preco", Decimal::de_coeficiente(1000 + i, 2));
      p.definir("marca", "Marca");
      p.definir("ncm", "22021000");
    }
    s.commit();
    // O WAL da carga não deve pesar sobre a primeira medida.
    s.executar("PRAGMA wal_checkpoint(TRUNCATE)");
  }
  ~Base() {
    pool->fechar();
    std::error_code ec;
    std::filesystem::remove_all(pasta, ec);
  }
};

Base& base() {
  static Base b;
  return b;
}

// Preço novo, diferente do gravado a cada rodada.
Decimal preco(int64_t i, int64_t rodada) { return Decimal::de_coeficiente(1000 + i + (rodada % 2 ? 7 : 3), 2); }

void BM_Sessao(benchmark::State& st) {
  const int64_t n = st.range(0);
  auto pool = base().pool;
  int64_t rodada = 0;
  for (auto _ : st) {
    ++rodada;
    Sessao s(pool);
    auto linhas = s.consulta("produtos").onde("id", "<=", Valor(n)).todos();
    for (Registro& p : linhas) p.definir("preco", preco(p.id(), rodada));
    s.commit();
    benchmark::DoNotOptimize(linhas.data());
  }
  st.SetItemsProcessed(st.iterations() * n);
}

// O mesmo, lendo só a coluna que muda (mais id e carimbo): o caminho das mudanças em massa.
void BM_SessaoColunas(benchmark::State& st) {
  const int64_t n = st.range(0);
  auto pool = base().pool;
  int64_t rodada = 0;
  for (auto _ : st) {
    ++rodada;
    Sessao s(pool);
    auto linhas = s.consulta("produtos").colunas({"preco"}).onde("id", "<=", Valor(n)).todos();
    for (Registro& p : linhas) p.definir("preco", preco(p.id(), rodada));
    s.commit();
    benchmark::DoNotOptimize(linhas.data());
  }
  st.SetItemsProcessed(st.iterations() * n);
}

// O UPDATE da referência: as mesmas colunas e o mesmo carimbo que o commit da sessão grava.
sqlite3_stmt* preparar_update(sqlite3* db) {
  sqlite3_stmt* up = nullptr;
  sqlite3_prepare_v2(db,
                     "UPDATE produtos SET preco = ?, alterado_em = ?, pendente_sincronizacao = 1, "
                     "row_version = row_version + 1 WHERE id = ?",
                     -1, &up, nullptr);
  return up;
}

// Uma transação com o UPDATE preparado de cada um dos n primeiros produtos.
void atualizar_direto(benchmark::State& st, sqlite3* db, sqlite3_stmt* up, int64_t n,
                      int64_t rodada) {
  sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
  const std::string agora = agora_utc().armazenado();
  for (int64_t id = 1; id <= n; ++id) {
    const std::string t = preco(id, rodada).texto();
    sqlite3_bind_double(up, 1, std::strtod(t.c_str(), nullptr));
    sqlite3_bind_text(up, 2, agora.data(), static_cast<int>(agora.size()), SQLITE_STATIC);
    sqlite3_bind_int64(up, 3, id);
    if (sqlite3_step(up) != SQLITE_DONE) st.SkipWithError("UPDATE falhou");
    sqlite3_reset(up);
  }
  sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
}

void BM_SqliteDireto(benchmark::State& st) {
  const int64_t n = st.range(0);
  auto pool = base().pool;
  auto con = pool->tomar();
  sqlite3* db = con->bruta();
  sqlite3_stmt* up = preparar_update(db);
  int64_t rodada = 0;
  for (auto _ : st) {
    ++rodada;
    atualizar_direto(st, db, up, n, rodada);
  }
  sqlite3_finalize(up);
  pool->devolver(std::move(con));
  st.SetItemsProcessed(st.iterations() * n);
}

// Referência para a leitura inteira: o SQLite direto também lendo as linhas (SELECT de todas as
// colunas, só pedindo o tipo de cada valor) antes do mesmo laço de UPDATE.
void BM_SqliteLerEAtualizar(benchmark::State& st) {
  const int64_t n = st.range(0);
  auto pool = base().pool;
  auto con = pool->tomar();
  sqlite3* db = con->bruta();
  sqlite3_stmt* sel = nullptr;
  sqlite3_prepare_v2(db, "SELECT * FROM produtos WHERE id <= ?", -1, &sel, nullptr);
  sqlite3_stmt* up = preparar_update(db);
  int64_t rodada = 0;
  for (auto _ : st) {
    ++rodada;
    sqlite3_bind_int64(sel, 1, n);
    int64_t tipos = 0;
    while (sqlite3_step(sel) == SQLITE_ROW)
      for (int i = 0; i < sqlite3_column_count(sel); ++i) tipos += sqlite3_column_type(sel, i);
    sqlite3_reset(sel);
    benchmark::DoNotOptimize(tipos);
    atualizar_direto(st, db, up, n, rodada);
  }
  sqlite3_finalize(sel);
  sqlite3_finalize(up);
  pool->devolver(std::move(con));
  st.SetItemsProcessed(st.iterations() * n);
}

BENCHMARK(BM_Sessao)->Arg(1)->Arg(100)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SessaoColunas)->Arg(1)->Arg(100)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SqliteDireto)->Arg(1)->Arg(100)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SqliteLerEAtualizar)->Arg(1)->Arg(100)->Arg(10000)->Unit(benchmark::kMicrosecond);

// Guarda o tempo real por iteração de cada execução para a razão final (a mediana, quando há
// repetições: --benchmark_repetitions=5).
class Coletor : public benchmark::ConsoleReporter {
 public:
  std::map<std::string, double> tempos;
  std::map<std::string, double> cpu;
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs) {
      if (r.run_type == Run::RT_Iteration && !medianas.count(r.run_name.function_name + "/" + r.run_name.args))
      {
        tempos[r.run_name.function_name + "/" + r.run_name.args] = r.GetAdjustedRealTime();
        cpu[r.run_name.function_name + "/" + r.run_name.args] = r.GetAdjustedCPUTime();
      }
      if (r.run_type == Run::RT_Aggregate && r.aggregate_name == "median") {
        std::string nome = r.run_name.function_name + "/" + r.run_name.args;
        medianas.insert(nome);
        tempos[nome] = r.GetAdjustedRealTime();
        cpu[nome] = r.GetAdjustedCPUTime();
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }

 private:
  std::set<std::string> medianas;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  base();
  Coletor coletor;
  benchmark::RunSpecifiedBenchmarks(&coletor);
  // Razões pelo tempo real e pelo tempo de CPU (este pesa menos quando a máquina está ocupada).
  auto razao = [&](const std::string& a, const std::string& b, const char* rotulo, const char* n) {
    auto ta = coletor.tempos.find(a + "/" + n), tb = coletor.tempos.find(b + "/" + n);
    if (ta == coletor.tempos.end() || tb == coletor.tempos.end() || tb->second <= 0) return;
    std::printf("  %-44s %6s linhas: %5.2f (real) %5.2f (cpu)\n", rotulo, n, ta->second / tb->second,
                coletor.cpu[a + "/" + n] / coletor.cpu[b + "/" + n]);
  };
  std::printf("\nrazao sessao / UPDATE direto (meta <= 1.5):\n");
  for (const char* n : {"1", "100", "10000"}) {
    razao("BM_Sessao", "BM_SqliteDireto", "lendo a linha inteira (BM_Sessao)", n);
    razao("BM_SessaoColunas", "BM_SqliteDireto", "lendo so a coluna (BM_SessaoColunas)", n);
  }
  std::printf("razao sessao lendo a linha inteira / SELECT de todas as colunas e UPDATE direto:\n");
  for (const char* n : {"1", "100", "10000"})
    razao("BM_Sessao", "BM_SqliteLerEAtualizar", "lendo a linha inteira (BM_Sessao)", n);
  benchmark::Shutdown();
  return 0;
}
