// Backup de um banco de 1 GB pela nossa cópia (interface de backup online em passos, com aviso
// de progresso, arquivo provisório renomeado no fim) contra o ".backup" do sqlite3 de linha de
// comando no mesmo arquivo, na mesma execução. No fim imprime a razão nossa / sqlite3 das
// medianas (meta: até 1,2). O banco de origem é gerado uma vez em /tmp e reaproveitado;
// QUELTA_BENCH_BACKUP_MB muda o tamanho (p.ex. 100 para uma conferência rápida).
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "core/services/sistema/backup_service.hpp"

namespace fs = std::filesystem;

namespace {

int64_t megabytes() {
  const char* v = std::getenv("QUELTA_BENCH_BACKUP_MB");
  return v && std::atoll(v) > 0 ? std::atoll(v) : 1024;
}

const fs::path PASTA = "/tmp/quelta_bench_backup";

// Vendas com ~1 KB por linha (texto, valor, observação) e um índice, como o banco de um caixa
// depois de anos; em WAL, como o programa e o ponto de venda o deixam.
fs::path origem() {
  static const fs::path p = [] {
    fs::create_directories(PASTA);
    const fs::path arq = PASTA / ("origem_" + std::to_string(megabytes()) + "mb.db");
    std::error_code e;
    if (fs::exists(arq, e) && fs::file_size(arq, e) >= static_cast<uintmax_t>(megabytes()) * 1024 * 1024 * 9 / 10)
      return arq;
    fs::remove(arq, e);
    sqlite3* db = nullptr;
    sqlite3_open(arq.c_str(), &db);
    const std::string linhas = std::to_string(megabytes() * 1024 * 1024 / 1100);
    const std::string sql =
        "PRAGMA journal_mode=WAL; PRAGMA synchronous=OFF;"
        "CREATE TABLE vendas(id INTEGER PRIMARY KEY, produto TEXT, valor NUMERIC, obs BLOB);"
        "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x+1 FROM c WHERE x<" + linhas + ")"
        " INSERT INTO vendas(produto, valor, obs) SELECT 'Produto ' || (x % 5000), (x % 10000) / 100.0,"
        " randomblob(900) FROM c;"
        "CREATE INDEX vendas_produto ON vendas(produto);"
        "PRAGMA wal_checkpoint(TRUNCATE);";
    char* erro = nullptr;
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &erro) != SQLITE_OK) {
      std::fprintf(stderr, "falha ao gerar a origem: %s\n", erro);
      std::exit(1);
    }
    sqlite3_close(db);
    return arq;
  }();
  return p;
}

std::map<std::string, std::vector<double>> tempos;

void medir(benchmark::State& state, const char* nome, void (*copiar)(const fs::path&, const fs::path&)) {
  const fs::path src = origem();
  const fs::path dst = PASTA / "quelta_20260101_000000.db";
  for (auto _ : state) {
    std::error_code e;
    fs::remove(dst, e);
    const auto a = std::chrono::steady_clock::now();
    copiar(src, dst);
    tempos[nome].push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - a).count());
  }
  state.counters["MB"] = static_cast<double>(fs::file_size(dst)) / 1048576.0;
  std::error_code e;
  fs::remove(dst, e);
}

void nossa(const fs::path& src, const fs::path& dst) {
  int64_t passos = 0;
  quelta::sistema::copiar_banco(src, dst, [&](int64_t, int64_t) { ++passos; });
  benchmark::DoNotOptimize(passos);
}

void cli(const fs::path& src, const fs::path& dst) {
  const pid_t pid = fork();
  if (pid == 0) {
    execlp("sqlite3", "sqlite3", src.c_str(), (".backup '" + dst.string() + "'").c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) std::fprintf(stderr, "sqlite3 .backup falhou\n");
}

void BM_CopiarBanco(benchmark::State& s) { medir(s, "nossa", nossa); }
void BM_Sqlite3Backup(benchmark::State& s) { medir(s, "sqlite3", cli); }

BENCHMARK(BM_Sqlite3Backup)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CopiarBanco)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

double mediana(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  std::printf("origem: %s (%.0f MB)\n", origem().c_str(), static_cast<double>(fs::file_size(origem())) / 1048576.0);
  benchmark::RunSpecifiedBenchmarks();
  const double a = mediana(tempos["nossa"]), b = mediana(tempos["sqlite3"]);
  if (a > 0 && b > 0)
    std::printf("\nrazao copiar_banco / sqlite3 .backup (medianas, meta <= 1.2): %.2f (%.0f ms / %.0f ms)\n", a / b, a, b);
  benchmark::Shutdown();
  return 0;
}
