// 100.000 produtos pendentes enviados por um terminal e recebidos por outro, contra o COPY do
// PostgreSQL das mesmas linhas (lidas do mesmo arquivo) na mesma execução. Meta: a rodada de
// envio e a de recebimento, cada uma, a menos de 3x o COPY. A rodada usa um lote grande: com o
// lote normal de 500 por tabela, 100.000 linhas levariam 200 rodadas.
#include <benchmark/benchmark.h>
#include <libpq-fe.h>
#include <stdlib.h>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>

#include "core/database/conexao.hpp"
#include "core/database/database.hpp"
#include "core/services/sistema/sincronizacao_service.hpp"
#include "tests/apoio/postgres.hpp"

namespace {

namespace fs = std::filesystem;
using namespace quelta;
// Serves as the number of products inserted, the batch limit given to sincronizar and the minimum
// each round must move, so the three change together.
constexpr int LINHAS = 100000;

// State shared by the benchmarks and by escala. pg is declared first because the constructor body
// already asks it for the CA path.
struct Ambiente {
  apoio::PostgresTeste pg;
  fs::path pasta;
  // Numbers the terminal files. The benchmarks name their database with rodada + 1 before
  // terminal() increments it, so with rodada at 2, "envio3" goes with t3.db.
  int rodada = 0;
  Ambiente() {
    std::string modelo = "/tmp/quelta_bench_sinc_XXXXXX";
    // mkdtemp writes the final name over the XXXXXX, so it needs a writable string.
    pasta = mkdtemp(modelo.data());
    // Points the data folder at the temporary one; the next variable tells libpq which CA to check
    // the server certificate against.
    setenv("LOCALAPPDATA", pasta.c_str(), 1);
    setenv("PGSSLROOTCERT", pg.raiz_ca().c_str(), 1);
  }
  ~Ambiente() {
    std::error_code e;
    fs::remove_all(pasta, e);
  }
  // Terminal novo (arquivo próprio) apontando para o banco central dado.
  std::shared_ptr<database::Pool> terminal(const std::string& banco, bool com_produtos) {
    const fs::path arquivo = pasta / ("t" + std::to_string(++rodada) + ".db");
    database::inicializar(arquivo);
    auto pool = database::Pool::abrir(arquivo);
    database::Sessao s(pool);
    // Removes the products that initialization leaves, so the table holds only the rows inserted
    // below or, without them, only what the server sends.
    s.executar("DELETE FROM produtos");
    // The row is written as not pending, so it does not itself count as something to send. The
    // parameters are uuid, port, database and password, in that order.
    s.executar("INSERT INTO configuracoes_sincronizacao (uuid, criado_em, alterado_em, pendente_sincronizacao,"
               " row_version, ativo, host, porta, banco, usuario, senha, exigir_ssl, intervalo_minutos, enviados,"
               " recebidos) VALUES (?, '2026-01-01 00:00:00.000000', '2026-01-01 00:00:00.000000', 0, 1, 1,"
               " 'localhost', ?, ?, 'postgres', ?, 1, 5, 0, 0)",
               {"cfg-" + std::to_string(rodada), int64_t{pg.porta()}, banco, pg.senha()});
    // The recursive query counts from 1 to LINHAS and inserts each row already pending. Row 42
    // gets barcode 7890000000042 and price 42.99; prices repeat every 1,000 rows. The uuid ends in
    // the row number, so it can't repeat within a file even if the random prefix does.
    if (com_produtos)
      s.executar("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?)"
                 " INSERT INTO produtos (uuid, criado_em, alterado_em, pendente_sincronizacao, row_version,"
                 " codigo_barras, descricao, unidade, preco, preco_custo, estoque, estoque_minimo, controla_estoque,"
                 " fator_conversao_tributavel, origem, modalidade_bc, modalidade_bc_st)"
                 " SELECT printf('%08x-0000-4000-8000-%012d', abs(random()) % 4294967295, i),"
                 " '2026-01-01 00:00:00.000000', '2026-01-01 00:00:00.000000', 1, 1, printf('789%010d', i),"
                 " 'Produto ' || i, 'UN', (i % 1000) + 0.99, 1.5, 10, 0, 1, 1, 0, 3, 4 FROM n",
                 {int64_t{LINHAS}});
    s.commit();
    return pool;
  }
};

// The server starts on first use. The benchmarks call this before their loop, which keeps the
// start-up out of the timing.
Ambiente& ambiente() {
  static Ambiente a;
  return a;
}

// Piso: as mesmas linhas lidas do SQLite e copiadas com COPY FROM STDIN para uma tabela igual.
void BM_CopyPiso(benchmark::State& st) {
  auto& a = ambiente();
  for (auto _ : st) {
    // Creating the database, filling the terminal and connecting stay out of the floor; it covers
    // reading SQLite, building the text and the COPY.
    st.PauseTiming();
    const std::string banco = "copia" + std::to_string(a.rodada + 1);
    a.pg.criar_banco(banco);
    auto pool = a.terminal(banco, true);
    database::Sessao s(pool);
    sistema::testar_sincronizacao(s);  // cria a tabela produtos no servidor
    // verify-full checks the certificate and the host name, and the data travels encrypted, as the
    // terminals also require with exigir_ssl = 1.
    const std::string conninfo = "host=localhost port=" + std::to_string(a.pg.porta()) + " dbname=" + banco +
                                 " user=postgres password=" + a.pg.senha() + " sslmode=verify-full sslrootcert=" +
                                 a.pg.raiz_ca().string();
    PGconn* c = PQconnectdb(conninfo.c_str());
    st.ResumeTiming();
    const modelos::Tabela& t = modelos::tabela("produtos");
    std::string colunas, lista;
    for (const auto& col : t.colunas) {
      // The local id is left out. The same list serves the SELECT and the COPY, which keeps values
      // and columns in the same order.
      if (col.chave_primaria) continue;
      lista += (lista.empty() ? "" : ", ") + col.nome;
    }
    auto r = s.consultar("SELECT " + lista + " FROM produtos ORDER BY id");
    // Puts the connection in COPY mode: from here until PQputCopyEnd it takes only row data.
    PQclear(PQexec(c, ("COPY produtos (" + lista + ") FROM STDIN").c_str()));
    std::string buf;
    for (const auto& l : r.linhas) {
      for (size_t i = 0; i < l.size(); ++i) {
        if (i) buf += '\t';
        const Valor& v = l[i];
        // \N is how the COPY text format writes NULL; an empty field would be an empty string.
        // Text goes in unescaped, which relies on the generated products having no tab, line break
        // or backslash.
        if (nulo(v)) buf += "\\N";
        else if (auto* x = std::get_if<int64_t>(&v)) buf += std::to_string(*x);
        else if (auto* d = std::get_if<Decimal>(&v)) buf += d->texto();
        else buf += std::get<std::string>(v);
      }
      buf += '\n';
      // Sends at the end of a row once the buffer passes 1,048,576 bytes, so the whole table is
      // never held as text at once.
      if (buf.size() > (1 << 20)) { PQputCopyData(c, buf.data(), static_cast<int>(buf.size())); buf.clear(); }
    }
    // Sends what is left below the limit; without it the last rows would be lost.
    PQputCopyData(c, buf.data(), static_cast<int>(buf.size()));
    PQputCopyEnd(c, nullptr);
    // The server's verdict on the rows only arrives after the end of the copy. The message belongs
    // to the result, so it is read before PQclear.
    PGresult* fim = PQgetResult(c);
    if (PQresultStatus(fim) != PGRES_COMMAND_OK) st.SkipWithError(PQresultErrorMessage(fim));
    PQclear(fim);
    PQfinish(c);
  }
  st.SetItemsProcessed(st.iterations() * LINHAS);
}

// Times two rounds against the same database: one terminal sends everything, then an empty one
// receives it. The benchmark's own time adds both, so separate clocks feed the counters the final
// ratio uses.
void BM_EnvioEmUmaRodada(benchmark::State& st) {
  auto& a = ambiente();
  for (auto _ : st) {
    st.PauseTiming();
    const std::string banco = "envio" + std::to_string(a.rodada + 1);
    a.pg.criar_banco(banco);
    auto pool = a.terminal(banco, true);
    database::Sessao s(pool);
    sistema::testar_sincronizacao(s);
    st.ResumeTiming();
    // A rodada que envia também recebe de volta as próprias linhas (carimbadas pelo servidor).
    const auto t0 = std::chrono::steady_clock::now();
    Json r = sistema::sincronizar(s, {}, LINHAS);
    const auto t1 = std::chrono::steady_clock::now();
    // A minimum rather than an exact match, so rows from other tables may add to the count.
    if (r["enviados"].get<int64_t>() < LINHAS) st.SkipWithError("nem tudo foi enviado");
    // Recebimento por um terminal novo, do zero.
    st.PauseTiming();
    // Same database but a new file without products, so the rows it ends up with must come from
    // the server.
    auto outro = a.terminal(banco, false);
    database::Sessao s2(outro);
    st.ResumeTiming();
    const auto t2 = std::chrono::steady_clock::now();
    Json r2 = sistema::sincronizar(s2, {}, LINHAS);
    const auto t3 = std::chrono::steady_clock::now();
    if (r2["recebidos"].get<int64_t>() < LINHAS) st.SkipWithError("nem tudo foi recebido");
    st.counters["envio_ms"] = std::chrono::duration<double, std::milli>(t1 - t0).count();
    st.counters["recebimento_ms"] = std::chrono::duration<double, std::milli>(t3 - t2).count();
  }
  st.SetItemsProcessed(st.iterations() * LINHAS);
}

// Registered first because the reporter needs the floor before the other result arrives. Real time
// is used because much of the work happens in the server process, which this process's CPU time
// would miss.
BENCHMARK(BM_CopyPiso)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_EnvioEmUmaRodada)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// Escala (fora do CI: bench_sincronizacao --escala): 20 terminais, cada um com a sua pasta de
// dados e o seu processo, sincronizando ao mesmo tempo pelo mesmo servidor, cada um com 1.000
// produtos criados offline (um deles mudado horas antes) e os exemplos semeados em comum.
int escala() {
  constexpr int TERMINAIS = 20, POR_TERMINAL = 1000;
  // Started before any fork, so the children inherit the port, password and folder of a single
  // server.
  auto& a = ambiente();
  a.pg.criar_banco("escala");
  // Runs one process per terminal and returns how many failed. With criar it also writes the
  // configuration and products; without it, it reopens the same files.
  auto rodar_todos = [&](bool criar) {
    std::vector<pid_t> filhos;
    for (int k = 0; k < TERMINAIS; ++k) {
      pid_t f = fork();
      if (f == 0) {
        const fs::path pasta = a.pasta / ("terminal" + std::to_string(k));
        fs::create_directories(pasta);
        // Changes only the child's environment, so each terminal has its own data folder.
        setenv("LOCALAPPDATA", pasta.c_str(), 1);
        const fs::path arquivo = pasta / "empresa.db";
        database::inicializar(arquivo);
        auto pool = database::Pool::abrir(arquivo);
        database::Sessao s(pool);
        if (criar) {
          s.executar("INSERT INTO configuracoes_sincronizacao (uuid, criado_em, alterado_em, pendente_sincronizacao,"
                     " row_version, ativo, host, porta, banco, usuario, senha, exigir_ssl, intervalo_minutos, enviados,"
                     " recebidos, dispositivo) VALUES (?, '2026-01-01 00:00:00.000000', '2026-01-01 00:00:00.000000', 0, 1, 1,"
                     " 'localhost', ?, 'escala', 'postgres', ?, 1, 5, 0, 0, ?)",
                     {"cfg-" + std::to_string(k), int64_t{a.pg.porta()}, a.pg.senha(), "caixa" + std::to_string(k)});
          // k goes into both keys so that terminals never collide: terminal 3, row 7 gets a uuid
          // starting with 00000003 and barcode 7803000000007.
          s.executar("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?)"
                     " INSERT INTO produtos (uuid, criado_em, alterado_em, pendente_sincronizacao, row_version,"
                     " codigo_barras, descricao, unidade, preco, preco_custo, estoque, estoque_minimo, controla_estoque,"
                     " fator_conversao_tributavel, origem, modalidade_bc, modalidade_bc_st)"
                     " SELECT printf('%08x-0000-4000-8000-%012d', ?, i), '2020-01-01 00:00:00.000000',"
                     " '2020-01-01 00:00:00.000000', 1, 1, printf('78%02d%09d', ?, i), 'Produto ' || i, 'UN', 1.99,"
                     " 1.5, 10, 0, 1, 1, 0, 3, 4 FROM n",
                     {int64_t{POR_TERMINAL}, int64_t{k}, int64_t{k}});
          s.commit();
        }
        int falhas = 0;
        for (int volta = 0; volta < 50; ++volta) {
          try {
            Json r = sistema::sincronizar(s);
            // The first pass does at least two rounds even with nothing pending; the second may
            // stop after one. A round that throws is counted and tried again, up to 50 rounds in
            // total.
            if (r["restam_pendentes"].get<int64_t>() == 0 && (!criar || volta > 0)) break;
          } catch (const sistema::SincronizacaoError& e) {
            ++falhas;  // gêmeos inseridos ao mesmo tempo: a próxima rodada os acha
          }
        }
        // _exit skips the static destructors. A normal exit would run the child's copy of
        // ~Ambiente and delete the folder the other terminals are using. Up to 10 failed rounds
        // are accepted; the 11th makes the process count as bad.
        _exit(falhas > 10 ? 2 : 0);
      }
      filhos.push_back(f);
    }
    int ruins = 0;
    for (pid_t f : filhos) {
      int st = 0;
      // Waits for every child, so the time measured by the caller is that of the slowest terminal.
      waitpid(f, &st, 0);
      if (!WIFEXITED(st) || WEXITSTATUS(st) != 0) ++ruins;
    }
    return ruins;
  };
  const auto t0 = std::chrono::steady_clock::now();
  int ruins = rodar_todos(true);
  const auto t1 = std::chrono::steady_clock::now();
  ruins += rodar_todos(false);  // todos voltam uma vez: o que os outros mandaram depois chega
  const auto t2 = std::chrono::steady_clock::now();
  auto ms = [](auto d) { return std::chrono::duration_cast<std::chrono::milliseconds>(d).count(); };
  std::printf("escala: %d terminais x %d produtos; primeira rodada de todos %lld ms, segunda %lld ms; processos com falha: %d\n",
              TERMINAIS, POR_TERMINAL, static_cast<long long>(ms(t1 - t0)), static_cast<long long>(ms(t2 - t1)), ruins);
  // The two counts are equal when no barcode was stored twice on the server.
  std::printf("servidor: produtos=%s (distintos por código de barras: %s)\n", a.pg.psql("escala", "SELECT count(*) FROM produtos").c_str(),
              a.pg.psql("escala", "SELECT count(DISTINCT codigo_barras) FROM produtos").c_str());
  int completos = 0;
  const std::string esperado = a.pg.psql("escala", "SELECT count(*) FROM produtos");
  for (int k = 0; k < TERMINAIS; ++k) {
    database::Sessao s(database::Pool::abrir(a.pasta / ("terminal" + std::to_string(k)) / "empresa.db"));
    auto r = s.consultar("SELECT count(*), sum(pendente_sincronizacao) FROM produtos");
    // Compares the number of rows, not their contents, and requires zero pending. This also
    // catches a terminal that used up its 50 rounds with rows still to send.
    if (std::to_string(std::get<int64_t>(r.linhas[0][0])) == esperado && std::get<int64_t>(r.linhas[0][1]) == 0) ++completos;
  }
  std::printf("terminais com todas as linhas do servidor e nada pendente: %d de %d\n", completos, TERMINAIS);
  return completos == TERMINAIS && ruins == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  // Checked before the benchmark library reads the arguments; with --escala no benchmark runs and
  // the exit code is 0 only if every terminal is complete and no process failed.
  for (int i = 1; i < argc; ++i)
    if (std::string(argv[i]) == "--escala") return escala();
  benchmark::Initialize(&argc, argv);
  struct Razao : benchmark::ConsoleReporter {
    // Stays 0 until the COPY has run, so a filter that leaves it out prints no ratio instead of
    // dividing by zero. With a floor of 500 ms, a send of 1,200 ms prints 2.40x.
    double piso = 0;
    void ReportRuns(const std::vector<Run>& runs) override {
      ConsoleReporter::ReportRuns(runs);
      for (const auto& r : runs) {
        if (r.benchmark_name().find("CopyPiso") != std::string::npos) piso = r.GetAdjustedRealTime();
        else if (piso > 0 && r.counters.count("envio_ms")) {
          // GetAdjustedRealTime está na unidade do benchmark (ms), como os contadores.
          std::printf("razão sobre o COPY de %d linhas: rodada que envia (e recebe as próprias de volta) %.2fx;"
                      " rodada de um terminal novo que recebe tudo %.2fx\n", LINHAS,
                      r.counters.at("envio_ms").value / piso, r.counters.at("recebimento_ms").value / piso);
        }
      }
    }
  } rep;
  benchmark::RunSpecifiedBenchmarks(&rep);
  benchmark::Shutdown();
}
