// Listas de produtos e de pessoas como a ponte as responde (serviço, resumo de cada linha e o
// texto JSON) contra a consulta equivalente preparada direto no SQLite, montando o mesmo JSON.
// Volume: 200.000 produtos em 40 categorias e 100.000 pessoas com uma a três entradas em cada
// lista. No fim imprime, para cada lista com e sem filtro, as medianas, a razão serviço / SQLite
// direto e o pico de memória de cada caminho (medido num processo filho).
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "bench/apoio_fixtures.hpp"
#include "bench/medida_processo.hpp"
#include "core/comum/texto.hpp"
#include "core/database/conexao.hpp"
#include "core/database/database.hpp"
#include "core/services/pessoas/pessoa_service.hpp"
#include "core/services/produtos/produto_service.hpp"

using namespace quelta;

namespace {

constexpr int PRODUTOS = 200000;
constexpr int PESSOAS = 100000;
// Both filters carry accents and reach the two paths as typed; the direct one passes them through
// texto::chave_busca before binding, to match what the SQL applies to the columns.
const std::string FILTRO_PRODUTO = "feijão";
const std::string FILTRO_PESSOA = "conceição";

// Data shared by both paths: products and people are generated through a session, then the pool
// used by direto() is opened. Generation is timed apart and printed, so it never enters a
// measurement.
struct Base : bench_apoio::PastaBench {
  Base() : PastaBench("quelta_bench_listagens") {
    database::Sessao s = database::nova_sessao();
    // Products already in the new database are removed and that is committed first, so they don't
    // add to the generated volume.
    s.executar("DELETE FROM produtos");
    s.commit();
    auto t0 = std::chrono::steady_clock::now();
    bench_apoio::gerar_produtos(s, PRODUTOS);
    bench_apoio::gerar_pessoas(s, PESSOAS);
    std::printf("fixtures geradas em %.1f s\n",
                std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    abrir_pool_direto();
  }
};

// Built on the first call and kept until the program ends. The service paths open their own
// session and never call base(), so whoever runs them must call it first, as BM_Lista and main do.
Base& base() {
  static Base b;
  return b;
}

// ---- Pelo serviço, como a ponte responde -----------------------------------------------------

size_t produtos_servico(const std::string& filtro) {
  // The service already returns the list as JSON text, so the envelope is glued around it without
  // parsing. Returning the size forces the whole text to be built and gives main a number to
  // compare.
  database::Sessao s = database::nova_sessao();
  return ("{\"ok\":true,\"produtos\":" + produto_service::listar_resumos_texto(s, filtro, true) + "}").size();
}

size_t pessoas_servico(const std::string& filtro) {
  database::Sessao s = database::nova_sessao();
  // Here the service's result goes into a Json object that is dumped at the end, so serializing is
  // part of the measured time.
  return Json{{"ok", true}, {"pessoas", pessoa_service::listar_resumos(s, std::nullopt, filtro, true)}}
      .dump().size();
}

// ---- A mesma resposta direto do SQLite ------------------------------------------------------

std::string texto_col(sqlite3_stmt* st, int c) {
  // SQLite returns a null pointer for a NULL column, and building a std::string from it would be
  // invalid; NULL becomes empty text. The copy is needed because the pointer is only good until
  // the next step or finalize.
  const unsigned char* t = sqlite3_column_text(st, c);
  return t ? reinterpret_cast<const char*>(t) : "";
}

// Runs one query on a pool connection and turns each row into JSON through linha, collecting the
// full list before dumping it under chave. The statement is prepared on every call, so compiling
// the SQL counts in the time. chave_busca is not an SQLite built-in: the connection must have it
// registered.
template <class Linha>
size_t direto(const std::string& sql, const std::string& filtro, const char* chave, Linha&& linha) {
  auto con = base().pool->tomar();
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(con->bruta(), sql.c_str(), -1, &st, nullptr);
  const std::string dobrado = texto::chave_busca(filtro);
  // The callers add ?1 to the SQL only when the filter is not empty, so this condition must stay
  // the same as theirs.
  if (!filtro.empty()) sqlite3_bind_text(st, 1, dobrado.c_str(), -1, SQLITE_TRANSIENT);
  Json lista = Json::array();
  while (sqlite3_step(st) == SQLITE_ROW) lista.push_back(linha(st));
  // The statement belongs to the connection, so it is closed before the connection goes back to
  // the pool.
  sqlite3_finalize(st);
  base().pool->devolver(std::move(con));
  // The list is moved into the envelope, which avoids copying up to 200,000 objects and inflating
  // the measured peak.
  return Json{{"ok", true}, {chave, std::move(lista)}}.dump().size();
}

size_t produtos_direto(const std::string& filtro) {
  std::string sql =
      "SELECT p.id, p.codigo_barras, p.codigo, p.descricao, p.preco, p.preco_custo, p.unidade, p.estoque, "
      "p.estoque_minimo, c.nome, p.ativo FROM produtos p LEFT JOIN categorias c ON c.id = p.categoria_id";
  // A product matches when the folded filter appears anywhere in one of the four folded columns.
  // They all use ?1, so a single bind serves them.
  if (!filtro.empty())
    sql += " WHERE instr(chave_busca(p.descricao), ?1) > 0 OR instr(chave_busca(p.codigo_barras), ?1) > 0 OR "
           "instr(chave_busca(p.referencia), ?1) > 0 OR instr(chave_busca(p.marca), ?1) > 0";
  // The second key settles the order of descriptions that differ as written but fold to the same
  // key.
  sql += " ORDER BY chave_busca(p.descricao), p.descricao";
  return direto(sql, filtro, "produtos", [](sqlite3_stmt* st) {
    // The indexes follow the SELECT order, from 0 (id) to 10 (ativo); a column inserted in the
    // middle shifts all that come after it.
    Json j = Json::object();
    j["id"] = sqlite3_column_int64(st, 0);
    j["codigo_barras"] = texto_col(st, 1);
    j["codigo"] = texto_col(st, 2);
    j["descricao"] = texto_col(st, 3);
    j["preco"] = sqlite3_column_double(st, 4);
    j["preco_custo"] = sqlite3_column_double(st, 5);
    j["unidade"] = texto_col(st, 6);
    j["estoque"] = sqlite3_column_double(st, 7);
    j["estoque_minimo"] = sqlite3_column_double(st, 8);
    // The LEFT JOIN keeps products without a category; their name comes as NULL and leaves as
    // empty text.
    j["categoria"] = texto_col(st, 9);
    j["ativo"] = sqlite3_column_int(st, 10) != 0;
    return j;
  });
}

// Phone, e-mail and city come from subqueries that take the entry with the lowest id, so a person
// with three phones still gives one row, where a plain JOIN would repeat it. A NULL city makes the
// whole city text NULL, while a NULL uf only leaves its side blank.
size_t pessoas_direto(const std::string& filtro) {
  std::string sql =
      "SELECT p.id, p.nome_razao_social, p.apelido_nome_fantasia, p.cpf_cnpj, p.pessoa_fisica, "
      "(SELECT numero FROM pessoa_telefones t WHERE t.pessoa_id = p.id ORDER BY t.id LIMIT 1), "
      "(SELECT endereco FROM pessoa_emails m WHERE m.pessoa_id = p.id ORDER BY m.id LIMIT 1), "
      "(SELECT cidade || ' / ' || ifnull(uf, '') FROM pessoa_enderecos e WHERE e.pessoa_id = p.id "
      "ORDER BY e.id LIMIT 1), p.e_cliente, p.e_fornecedor, p.e_vendedor, p.e_transportadora, "
      "p.e_operador, p.e_funcionario, p.e_tecnico, p.e_administrador, p.ativo FROM pessoas p";
  if (!filtro.empty())
    sql += " WHERE instr(chave_busca(p.nome_razao_social), ?1) > 0 OR instr(chave_busca(p.apelido_nome_fantasia), ?1) > 0";
  sql += " ORDER BY chave_busca(p.nome_razao_social), p.nome_razao_social";
  // Same order as the role columns 8 to 15 of the SELECT. Being static, the array can be used by
  // the lambda without a capture.
  static const char* const ROTULOS[] = {"Cliente", "Fornecedor", "Vendedor", "Transportadora",
                                        "Operador", "Funcionário", "Técnico", "Administrador"};
  return direto(sql, filtro, "pessoas", [](sqlite3_stmt* st) {
    Json j = Json::object();
    j["id"] = sqlite3_column_int64(st, 0);
    j["nome_razao_social"] = texto_col(st, 1);
    j["apelido_nome_fantasia"] = texto_col(st, 2);
    j["cpf_cnpj"] = texto_col(st, 3);
    j["pessoa_fisica"] = sqlite3_column_int(st, 4) != 0;
    j["telefone"] = texto_col(st, 5);
    j["email"] = texto_col(st, 6);
    j["cidade_uf"] = texto_col(st, 7);
    std::string papeis;
    // With e_cliente (column 8) and e_vendedor (column 10) set, the text is "Cliente, Vendedor";
    // with no role set it becomes "cadastro".
    for (int k = 0; k < 8; ++k)
      if (sqlite3_column_int(st, 8 + k)) papeis += (papeis.empty() ? "" : ", ") + std::string(ROTULOS[k]);
    j["papeis"] = papeis.empty() ? "cadastro" : papeis;
    j["ativo"] = sqlite3_column_int(st, 16) != 0;
    return j;
  });
}

using Caminho = size_t (*)(const std::string&);

// ---- Benchmarks ------------------------------------------------------------------------------

void BM_Lista(benchmark::State& st, Caminho caminho, std::string filtro) {
  // Called outside the loop so that generating the data is not timed.
  base();
  for (auto _ : st) benchmark::DoNotOptimize(caminho(filtro));
}

BENCHMARK_CAPTURE(BM_Lista, produtos_servico, produtos_servico, std::string(""))->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_Lista, produtos_direto, produtos_direto, std::string(""))->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_Lista, produtos_servico_filtro, produtos_servico, FILTRO_PRODUTO)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_Lista, produtos_direto_filtro, produtos_direto, FILTRO_PRODUTO)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_Lista, pessoas_servico, pessoas_servico, std::string(""))->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_Lista, pessoas_direto, pessoas_direto, std::string(""))->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_Lista, pessoas_servico_filtro, pessoas_servico, FILTRO_PESSOA)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_Lista, pessoas_direto_filtro, pessoas_direto, FILTRO_PESSOA)->Unit(benchmark::kMillisecond)->Iterations(3);

// Yields -1 when the pipe can't be created or the child ends before writing its number.
double pico_mb(Caminho caminho, const std::string& filtro) {
  return bench_apoio::pico_acrescentado_mb([&] { caminho(filtro); });
}

// The qualified name matters: without it this function would call itself.
double mediana_ms(const std::function<void()>& f) { return bench_apoio::mediana_ms(f, 5); }

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  // With a --benchmark_filter that runs nothing, this is the call that creates the data.
  base();
  struct Par {
    const char* nome;
    Caminho servico;
    Caminho sqlite;
    std::string filtro;
  } pares[] = {
      {"listar_produtos sem filtro", produtos_servico, produtos_direto, ""},
      {"listar_produtos com filtro", produtos_servico, produtos_direto, FILTRO_PRODUTO},
      {"listar_pessoas sem filtro", pessoas_servico, pessoas_direto, ""},
      {"listar_pessoas com filtro", pessoas_servico, pessoas_direto, FILTRO_PESSOA},
  };
  for (const Par& p : pares) {
    // One untimed run of each path gives the JSON sizes, a quick sign of whether both built
    // comparable answers, and warms the caches before the medians.
    const size_t bytes_s = p.servico(p.filtro), bytes_d = p.sqlite(p.filtro);
    const double s = mediana_ms([&] { p.servico(p.filtro); });
    const double d = mediana_ms([&] { p.sqlite(p.filtro); });
    const double ms = pico_mb(p.servico, p.filtro), md = pico_mb(p.sqlite, p.filtro);
    std::printf("%s: serviço %.1f ms, SQLite direto %.1f ms, razão %.2f; JSON %zu/%zu bytes; "
                "pico acrescentado %.0f MB / %.0f MB\n",
                p.nome, s, d, s / d, bytes_s, bytes_d, ms, md);
  }
  benchmark::Shutdown();
  return 0;
}
