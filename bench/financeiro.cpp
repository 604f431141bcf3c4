// Financeiro sobre volume: 100.000 parcelas (20.000 títulos de cinco parcelas, um terço com
// baixa) e 1.000 pessoas.
// - listar_parcelas (todas, com a resposta montada para a ponte) contra a mesma consulta
//   preparada direto no SQLite montando o mesmo JSON;
// - fluxo_caixa de dois anos contra as mesmas três consultas agregadas direto no SQLite;
// - 10.000 baixas, cada uma na sua transação (BEGIN IMMEDIATE, leitura do saldo, baixa, status,
//   commit), contra o piso do disco medido na mesma execução: 10.000 transações de um INSERT
//   pequeno cada, na mesma conexão e com os mesmos PRAGMAs.
// - as mesmas baixas escritas à mão em SQL preparado (o custo da sessão e das regras em volta).
// No fim imprime as medianas e a razão serviço / referência de cada caso.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <map>
#include <string>

#include <nlohmann/json.hpp>

#include "bench/apoio_fixtures.hpp"
#include "core/services/financeiro/financeiro_service.hpp"

using namespace quelta;
namespace fs = financeiro_service;

namespace {

constexpr int TITULOS = 20000;
constexpr int PARCELAS_POR_TITULO = 5;
constexpr int BAIXAS = 10000;
// The two dates span the same 730 days the seed draws from. The direct queries repeat them as
// literal timestamps, so a change here must also reach lista_direta and fluxo_direto.
const std::string INICIO = "2025-01-01";
const std::string FIM = "2026-12-31";

// Fills a scratch database in its constructor: once a Base exists, the rows are committed and the
// list of open parcels is ready.
struct Base : bench_apoio::PastaBench {
  std::vector<int64_t> abertas;  // parcelas sem baixa, para o benchmark das baixas
  Base() : PastaBench("quelta_bench_financeiro") {
    database::Sessao s = database::nova_sessao();
    bench_apoio::gerar_pessoas(s, 1000);
    bench_apoio::detail::Sorteio r(3);
    s.iniciar_escrita();
    auto conta = s.novo("contas_caixa");
    conta.definir("nome", Valor(std::string("Banco")));
    // The account needs its id before the settlements below can point to it; the same goes for
    // each title and its parcels.
    s.flush();
    const Instante base = Instante::de_data(Data(2025, 1, 1));
    for (int t = 0; t < TITULOS; ++t) {
      auto titulo = s.novo("titulos_financeiros");
      titulo.definir("tipo", Valor(std::string(t % 3 == 0 ? "Pagar" : "Receber")));
      titulo.definir("descricao", Valor("Título " + std::to_string(t)));
      if (t % 2 == 0) titulo.definir("pessoa_id", Valor(int64_t{1 + r(1000)}));
      // A coefficient of 5 × 10,000 with two decimals is 500.00, the sum of the five parcels of
      // 100.00 created below.
      titulo.definir("valor_total", Decimal::de_coeficiente(PARCELAS_POR_TITULO * 10000, 2));
      s.flush();
      for (int k = 0; k < PARCELAS_POR_TITULO; ++k) {
        auto p = s.novo("parcelas_financeiras");
        p.definir("titulo_id", Valor(titulo.id()));
        p.definir("numero", Valor(int64_t{k + 1}));
        // A day is 86,400,000,000 microseconds, so the product needs 64 bits. Offsets below 730
        // days from 2025-01-01 end at 2026-12-31, inside INICIO and FIM.
        p.definir("data_vencimento", Valor(base.mais_micros(int64_t{r(730)} * 86'400'000'000LL)));
        p.definir("valor", Decimal::de_coeficiente(10000, 2));
        if (r(3) == 0) {
          s.flush();
          auto l = s.novo("liquidacoes_parcela");
          l.definir("parcela_id", Valor(p.id()));
          l.definir("data_pagamento", Valor(base.mais_micros(int64_t{r(730)} * 86'400'000'000LL)));
          // Settles either the whole 100.00 or 40.00. The status set below is derived from this
          // amount, Paga for the first and Parcial for the second, so the two agree.
          l.definir("valor_principal", Decimal::de_coeficiente(r(2) ? 10000 : 4000, 2));
          l.definir("conta_caixa_id", Valor(conta.id()));
          p.definir("status", Valor(std::string(l.decimal("valor_principal") == Decimal::de_inteiro(100) ? "Paga" : "Parcial")));
        }
      }
      bench_apoio::detail::lote(s, t);
    }
    s.commit();
    s.limpar();
    // Unsettled parcels got no status above, so this filter relies on Aberta being the default.
    // The limit is 22,000 ids: the service takes 1,000 in its benchmark and 10,000 in each of the
    // two closing comparisons, 21,000 in total.
    for (const auto& p : s.consulta("parcelas_financeiras").onde("status", "=", Valor(std::string("Aberta")))
                             .colunas({"status"}).limite(2 * BAIXAS + 2000).todos())
      abertas.push_back(p.id());
    // Moves the log left by seeding into the main file and cuts it to zero length, so the measured
    // commits do not start with that backlog.
    s.executar("PRAGMA wal_checkpoint(TRUNCATE)");
    s.executar("CREATE TABLE IF NOT EXISTS piso_disco (id INTEGER PRIMARY KEY, v TEXT)");
    abrir_pool_direto();
  }
};

// Built on the first call and shared by the whole run. That first call pays for the seeding, so it
// has to happen before any timing starts.
Base& base() {
  static Base b;
  return b;
}

// Turns SQL NULL into an empty string. The pointer belongs to the statement and dies at its next
// step or finalize, so callers copy the text at once into a Json value or a map key.
const char* texto_col(sqlite3_stmt* st, int c) {
  const unsigned char* t = sqlite3_column_text(st, c);
  return t ? reinterpret_cast<const char*>(t) : "";
}

// ---- Listagem ---------------------------------------------------------------------------------

size_t lista_servico() {
  // Does not call base() itself, so the database must already exist; BM_Lista and main see to
  // that.
  database::Sessao s = database::nova_sessao();
  return fs::listar_parcelas(s, std::nullopt, "todas", INICIO, FIM).dump().size();
}

size_t lista_direta() {
  auto con = base().pool->tomar();
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(con->bruta(),
                     "SELECT p.id, p.titulo_id, t.tipo, t.descricao, t.documento, pe.nome_razao_social, p.numero, "
                     "p.data_vencimento, p.valor, (SELECT COALESCE(SUM(l.valor_principal), 0) FROM liquidacoes_parcela l "
                     "WHERE l.parcela_id = p.id), p.status, p.forma_pagamento FROM parcelas_financeiras p "
                     "JOIN titulos_financeiros t ON t.id = p.titulo_id LEFT JOIN pessoas pe ON pe.id = t.pessoa_id "
                     "WHERE t.status <> 'Cancelado' AND p.data_vencimento >= ? AND p.data_vencimento <= ? "
                     "ORDER BY p.data_vencimento, p.id",
                     -1, &st, nullptr);
  // Dates are stored as text in a fixed layout, so string order is time order. The upper bound
  // carries the last microsecond because a bare 2026-12-31 sorts before any time on that day and
  // would leave it out.
  sqlite3_bind_text(st, 1, "2025-01-01 00:00:00.000000", -1, SQLITE_STATIC);
  sqlite3_bind_text(st, 2, "2026-12-31 23:59:59.999999", -1, SQLITE_STATIC);
  Json linhas = Json::array();
  double total = 0, saldo = 0;
  while (sqlite3_step(st) == SQLITE_ROW) {
    // Columns count from zero: 8 is the parcel value, 9 the settled sum. A parcel of 100.00 with
    // 40.00 settled adds 100 to the total and 60 to the balance.
    const double valor = sqlite3_column_double(st, 8), pago = sqlite3_column_double(st, 9);
    total += valor;
    saldo += valor - pago;
    linhas.push_back(Json{{"id", sqlite3_column_int64(st, 0)}, {"titulo_id", sqlite3_column_int64(st, 1)},
                          {"tipo", texto_col(st, 2)}, {"descricao", texto_col(st, 3)}, {"documento", texto_col(st, 4)},
                          {"pessoa", texto_col(st, 5)}, {"numero", sqlite3_column_int64(st, 6)},
                          {"data_vencimento", texto_col(st, 7)}, {"valor", valor}, {"liquidado", pago},
                          {"saldo", valor - pago}, {"status", texto_col(st, 10)}, {"vencida", false},
                          {"dias_atraso", 0}, {"forma_pagamento", texto_col(st, 11)}});
  }
  sqlite3_finalize(st);
  base().pool->devolver(std::move(con));
  // Counted before the next line moves linhas away: braced initializers run left to right, so
  // size() read there would no longer see the rows.
  const auto n = static_cast<int64_t>(linhas.size());
  return Json{{"linhas", std::move(linhas)}, {"total", n}, {"valor_total", total}, {"saldo_total", saldo}}.dump().size();
}

// ---- Fluxo de caixa ---------------------------------------------------------------------------

size_t fluxo_servico() {
  database::Sessao s = database::nova_sessao();
  return fs::fluxo_caixa(s, INICIO, FIM).dump().size();
}

size_t fluxo_direto() {
  auto con = base().pool->tomar();
  std::map<std::string, double> dias;
  // Adds the third column of a query into the map under its first, which merges the three results
  // by key. The SQL passed in must take two parameters and keep that column order.
  auto somar = [&](const char* sql) {
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(con->bruta(), sql, -1, &st, nullptr);
    sqlite3_bind_text(st, 1, "2025-01-01 00:00:00.000000", -1, SQLITE_STATIC);
    sqlite3_bind_text(st, 2, "2026-12-31 23:59:59.999999", -1, SQLITE_STATIC);
    while (sqlite3_step(st) == SQLITE_ROW) dias[texto_col(st, 0)] += sqlite3_column_double(st, 2);
    sqlite3_finalize(st);
  };
  // Amounts still open, by due date: a parcel of 100.00 with 40.00 settled contributes 60.00.
  somar("SELECT substr(p.data_vencimento, 1, 10), t.tipo, SUM(p.valor - (SELECT COALESCE(SUM(l.valor_principal), 0) "
        "FROM liquidacoes_parcela l WHERE l.parcela_id = p.id)) FROM parcelas_financeiras p JOIN titulos_financeiros t "
        "ON t.id = p.titulo_id WHERE p.status IN ('Aberta', 'Parcial') AND t.status <> 'Cancelado' "
        "AND p.data_vencimento >= ?1 AND p.data_vencimento <= ?2 GROUP BY 1, 2");
  // Amounts already settled, grouped by payment date instead of due date.
  somar("SELECT substr(l.data_pagamento, 1, 10), t.tipo, SUM(l.valor_principal + l.juros + l.multa - l.desconto) "
        "FROM liquidacoes_parcela l JOIN parcelas_financeiras p ON p.id = l.parcela_id JOIN titulos_financeiros t "
        "ON t.id = p.titulo_id WHERE l.data_pagamento >= ?1 AND l.data_pagamento <= ?2 GROUP BY 1, 2");
  // The date test sits in the ON clause so that an active account with no earlier settlement keeps
  // its row. The test on ?2 does not alter the result, but without a second parameter the second
  // bind in somar would be out of range.
  somar("SELECT '', c.id, c.saldo_inicial + COALESCE(SUM(l.valor_principal + l.juros + l.multa - l.desconto), 0) "
        "FROM contas_caixa c LEFT JOIN liquidacoes_parcela l ON l.conta_caixa_id = c.id AND l.data_pagamento < ?1 "
        "AND ?2 IS NOT NULL WHERE c.ativo = 1 GROUP BY c.id");
  base().pool->devolver(std::move(con));
  Json linhas = Json::array();
  for (const auto& [d, v] : dias) linhas.push_back(Json{{"dia", d}, {"saldo", v}});
  return linhas.dump().size();
}

// ---- Baixas -----------------------------------------------------------------------------------

size_t proxima = 0;

// proxima outlives the call, so the next call carries on with the following parcel. When the list
// runs out, the loop ends with fewer than n settlements.
void baixas_servico(int n) {
  const auto& ids = base().abertas;
  for (int i = 0; i < n && proxima < ids.size(); ++i) {
    database::Sessao s = database::nova_sessao();
    fs::liquidar(s, ids[proxima++], Json{{"valor_principal", "10,00"}, {"juros", "0,50"}, {"forma_pagamento", "Pix"}});
  }
}

// O piso: o que custa cada commit no disco, sem regra nenhuma em volta.
void piso_disco(int n) {
  auto con = base().pool->tomar();
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(con->bruta(), "INSERT INTO piso_disco (v) VALUES ('10.00')", -1, &st, nullptr);
  for (int i = 0; i < n; ++i) {
    // One transaction per insert is what gets measured; a single one around the loop would pay for
    // one commit instead of n.
    sqlite3_exec(con->bruta(), "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    sqlite3_step(st);
    sqlite3_reset(st);
    sqlite3_exec(con->bruta(), "COMMIT", nullptr, nullptr, nullptr);
  }
  sqlite3_finalize(st);
  base().pool->devolver(std::move(con));
}

// O mesmo trabalho de uma baixa escrito à mão com comandos preparados: ler a parcela e a soma
// baixada, inserir a baixa, gravar o status da parcela, ler os status das parcelas do título e
// gravar o do título, tudo numa transação por baixa.
size_t proxima_direta = 0;
void baixas_diretas(int n) {
  const auto& ids = base().abertas;
  auto con = base().pool->tomar();
  sqlite3* db = con->bruta();
  // Positions matter, as the loop below chooses ids and parameters by index. The settled sum is
  // taken in whole cents, 10.00 counting as 1000, to avoid adding binary fractions.
  const char* const SQL[] = {
      "SELECT valor, status, titulo_id FROM parcelas_financeiras WHERE id = ?1",
      "SELECT COALESCE(SUM(CAST(ROUND(valor_principal * 100) AS INTEGER)), 0) FROM liquidacoes_parcela WHERE parcela_id = ?1",
      "INSERT INTO liquidacoes_parcela (uuid, criado_em, alterado_em, pendente_sincronizacao, row_version, parcela_id, "
      "data_pagamento, valor_principal, juros, multa, desconto, forma_pagamento, conciliado, ativo) "
      "VALUES (lower(hex(randomblob(16))), ?2, ?2, 1, 1, ?1, ?2, 10.0, 0.5, 0, 0, 'Pix', 0, 1)",
      "UPDATE parcelas_financeiras SET status = 'Parcial', alterado_em = ?2, pendente_sincronizacao = 1, "
      "row_version = row_version + 1 WHERE id = ?1",
      "SELECT status FROM parcelas_financeiras WHERE titulo_id = ?1",
      "UPDATE titulos_financeiros SET status = 'PagoParcial', alterado_em = ?2, pendente_sincronizacao = 1, "
      "row_version = row_version + 1 WHERE id = ?1",
  };
  sqlite3_stmt* st[6];
  for (int k = 0; k < 6; ++k) sqlite3_prepare_v2(db, SQL[k], -1, &st[k], nullptr);
  // Bound without a copy, so this string must stay alive and unchanged while the statements use
  // it.
  const std::string agora = agora_utc().armazenado();
  for (int i = 0; i < n && proxima_direta < ids.size(); ++i) {
    const int64_t id = ids[ids.size() - 1 - proxima_direta++];  // do fim da lista: as do serviço vêm do começo
    sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    int64_t titulo = 0;
    for (int k = 0; k < 6; ++k) {
      // Commands 0 to 3 work on the parcel, 4 and 5 on its title, whose id command 0 has just
      // read. Command 0 therefore has to stay first.
      const int64_t alvo = k >= 4 ? titulo : id;
      sqlite3_bind_int64(st[k], 1, alvo);
      if (k >= 2 && k != 4) sqlite3_bind_text(st[k], 2, agora.c_str(), -1, SQLITE_STATIC);
      // Steps to the end, so the statuses of the title's five parcels are really read; the writes
      // return no row and leave after one step.
      while (sqlite3_step(st[k]) == SQLITE_ROW)
        if (k == 0) titulo = sqlite3_column_int64(st[k], 2);
      // Without the reset, SQLite would refuse the next round's binds as misuse.
      sqlite3_reset(st[k]);
    }
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  }
  for (auto* x : st) sqlite3_finalize(x);
  base().pool->devolver(std::move(con));
}

// Seeding happens before the loop and stays out of the timing. The returned size goes to
// DoNotOptimize so that the work cannot be dropped as unused.
void BM_Lista(benchmark::State& st, size_t (*f)()) {
  base();
  for (auto _ : st) benchmark::DoNotOptimize(f());
}
void BM_Baixas(benchmark::State& st, void (*f)(int)) {
  base();
  for (auto _ : st) f(static_cast<int>(st.range(0)));
  st.SetItemsProcessed(st.iterations() * st.range(0));
}

BENCHMARK_CAPTURE(BM_Lista, parcelas_servico, lista_servico)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_Lista, parcelas_direto, lista_direta)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_Lista, fluxo_servico, fluxo_servico)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_Lista, fluxo_direto, fluxo_direto)->Unit(benchmark::kMillisecond)->Iterations(3);
// Fixed at one iteration because each uses up 1,000 parcels. A count chosen by the library could
// drain the list and time empty loops.
BENCHMARK_CAPTURE(BM_Baixas, baixas_servico, baixas_servico)->Arg(1000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(BM_Baixas, baixas_diretas, baixas_diretas)->Arg(1000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(BM_Baixas, piso_disco, piso_disco)->Arg(1000)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  // Still needed here: a command-line filter may have left no benchmark to run, and lista_servico
  // expects the database to exist.
  base();
  auto razao = [](const char* nome, const std::function<void()>& servico, const std::function<void()>& ref, int rodadas) {
    // The service is measured first, then the reference. A ratio above 1 means the service took
    // longer: 300 ms against 200 ms prints 1.50.
    const double a = bench_apoio::mediana_ms(servico, rodadas);
    const double b = bench_apoio::mediana_ms(ref, rodadas);
    std::printf("%-28s serviço %9.1f ms  referência %9.1f ms  razão %.2f\n", nome, a, b, a / b);
  };
  razao("listar_parcelas (100.000)", [] { lista_servico(); }, [] { lista_direta(); }, 3);
  razao("fluxo_caixa (2 anos)", [] { fluxo_servico(); }, [] { fluxo_direto(); }, 3);
  // As 10.000 baixas de uma vez (as 1.000 dos benchmarks acima usaram outras parcelas) contra o
  // piso das mesmas 10.000 transações.
  razao("10.000 baixas / piso fsync", [] { baixas_servico(BAIXAS); }, [] { piso_disco(BAIXAS); }, 1);
  // One round, since a run consumes parcels; the service continues from where the previous
  // comparison stopped.
  razao("10.000 baixas / SQL à mão", [] { baixas_servico(BAIXAS); }, [] { baixas_diretas(BAIXAS); }, 1);
  benchmark::Shutdown();
  return 0;
}
