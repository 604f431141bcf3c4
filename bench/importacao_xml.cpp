// Importação do XML de NF-e: 1.000 notas de 20 itens, cada uma com chave própria, pelo serviço
// contra o caminho direto na mesma execução. Serviço: decodificação, leitura pelo espaço de nomes,
// grupos de imposto, conferência da chave, fornecedor, produtos casados numa consulta, nota e
// itens gravados pela sessão (carimbos, conversão à escala das colunas). Direto: o mesmo XML lido
// pelo pugixml com os nomes fixos (sem espaço de nomes) e as mesmas linhas com SELECTs e INSERTs
// preparados numa transação por nota. Imprime os tempos das 1.000 e a razão serviço / direto.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <pugixml.hpp>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/apoio_fixtures.hpp"
#include "core/database/conexao.hpp"
#include "core/database/database.hpp"
#include "core/services/fiscal/importacao_xml.hpp"

using namespace quelta;

namespace {

// The totals in xml() are literals worked out for 20 items, so a change here must be carried over
// to them.
constexpr int ITENS = 20;
constexpr int NOTAS = 1000;
constexpr int PRODUTOS = 2000;

// A NF-e número n: itens com metade dos códigos de barras cadastrados e metade "SEM GTIN".
std::string xml(int n) {
  char chave[64];
  // The number goes in twice, padded with zeros, so different notes get different keys: for n = 7
  // the tail is 000000007, then 1, then 00000007.
  std::snprintf(chave, sizeof chave, "3526121234567800019555001%09d1%08d", n, n);
  // The supplier's CNPJ repeats every 50 notes, so a supplier is created at its first note and
  // found by lookup afterwards.
  std::string x = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><nfeProc xmlns=\"http://www.portalfiscal.inf.br/nfe\" "
                  "versao=\"4.00\"><NFe><infNFe versao=\"4.00\" Id=\"NFe" + std::string(chave) +
                  "\"><ide><natOp>Compra para comercialização</natOp><mod>55</mod><serie>1</serie><nNF>" +
                  std::to_string(n) + "</nNF><dhEmi>2026-12-10T14:30:00-03:00</dhEmi></ide><emit><CNPJ>" +
                  std::to_string(10000000000000LL + n % 50) + "</CNPJ><xNome>Distribuidora " + std::to_string(n % 50) +
                  "</xNome><IE>110042490114</IE></emit>";
  for (int i = 0; i < ITENS; ++i) {
    // Odd items carry no barcode. Even ones walk through a range of 2,000 codes: note 3, item 4
    // gives 7890000000000 + 25.
    const std::string ean = i % 2 ? "SEM GTIN" : std::to_string(7890000000000LL + (n * 7 + i) % PRODUTOS);
    // The amounts agree with each other: 12 × 4.4375 is 53.25, and 18% of that rounds to 9.59.
    x += "<det nItem=\"" + std::to_string(i + 1) + "\"><prod><cProd>C" + std::to_string(i) + "</cProd><cEAN>" + ean +
         "</cEAN><xProd>Mercadoria " + std::to_string(i) + "</xProd><NCM>22021000</NCM><CFOP>5102</CFOP><qCom>12.0000"
         "</qCom><vUnCom>4.4375</vUnCom><vProd>53.25</vProd></prod><imposto><ICMS><ICMS00><orig>0</orig><CST>00</CST>"
         "<vBC>53.25</vBC><pICMS>18.00</pICMS><vICMS>9.59</vICMS></ICMS00></ICMS><PIS><PISAliq><CST>01</CST><vPIS>0.88"
         "</vPIS></PISAliq></PIS><COFINS><COFINSAliq><CST>01</CST><vCOFINS>4.05</vCOFINS></COFINSAliq></COFINS>"
         "</imposto></det>";
  }
  // 20 items of 53.25 make the 1065.00 stated here.
  return x + "<total><ICMSTot><vProd>1065.00</vProd><vDesc>0</vDesc><vNF>1065.00</vNF></ICMSTot></total></infNFe>"
             "</NFe><protNFe versao=\"4.00\"><infProt><cStat>100</cStat></infProt></protNFe></nfeProc>";
}

// Holds the seeded products and 3,000 note texts made in advance, so building the XML stays out of
// the timings.
struct Base : bench_apoio::PastaBench {
  std::vector<std::string> xmls;
  Base() : PastaBench("quelta_bench_xml") {
    database::Sessao s = database::nova_sessao();
    bench_apoio::gerar_produtos(s, PRODUTOS);
    abrir_pool_direto();
    for (int n = 0; n < 3 * NOTAS; ++n) xmls.push_back(xml(n));
  }
};

Base& base() {
  static Base b;
  return b;
}

int proxima = 0;  // cada importação usa uma nota ainda não importada

// Empties the note tables so the same keys can be imported again. Items go first, so none is left
// pointing to a removed note. Products and suppliers stay.
void limpar() {
  database::Sessao s = database::nova_sessao();
  s.executar("DELETE FROM itens_nota_entrada");
  s.executar("DELETE FROM notas_entrada");
  s.commit();
}

size_t importar_servico(const std::string& x) {
  database::Sessao s = database::nova_sessao();
  return fiscal::importar_xml(s, x).itens.size();
}

// The caller owns the statement and must finalize it. SQLite leaves the pointer null when the SQL
// does not compile.
sqlite3_stmt* preparar(sqlite3* db, const char* sql) {
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(db, sql, -1, &st, nullptr);
  return st;
}

// Returns 0 for no row, which works as a marker because the ids SQLite assigns on its own start at
// 1. The reset lets the caller bind and run the same statement again, as the item loop does with
// prod.
int64_t primeiro_id(sqlite3_stmt* st) {
  const int64_t id = sqlite3_step(st) == SQLITE_ROW ? sqlite3_column_int64(st, 0) : 0;
  sqlite3_reset(st);
  return id;
}

// Walks the XML by literal element names and writes one note in one transaction. pugixml answers a
// missing element with an empty node, so the reads below give empty text or zero instead of
// failing.
size_t importar_direto(const std::string& x) {
  pugi::xml_document doc;
  doc.load_buffer(x.data(), x.size());
  pugi::xml_node inf = doc.child("nfeProc").child("NFe").child("infNFe");
  // Drops the NFe prefix of the Id to leave the bare key. An attribute shorter than three
  // characters makes substr throw, at a point where no connection has been borrowed yet.
  const std::string chave = std::string(inf.attribute("Id").value()).substr(3);
  auto con = base().pool->tomar();
  sqlite3* db = con->bruta();
  // The notes' issue time, 14:30 at -03:00, expressed in UTC. It serves as creation, change and
  // issue date.
  const char* agora = "2026-12-10 17:30:00.000000";
  sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
  sqlite3_stmt* dup = preparar(db, "SELECT id FROM notas_entrada WHERE chave = ?1");
  sqlite3_bind_text(dup, 1, chave.c_str(), -1, SQLITE_TRANSIENT);
  // The id found is not used, so the caller has to pass a note whose key is not stored yet.
  primeiro_id(dup);
  sqlite3_finalize(dup);
  pugi::xml_node emit = inf.child("emit");
  sqlite3_stmt* pes = preparar(db, "SELECT id FROM pessoas WHERE cpf_cnpj = ?1");
  sqlite3_bind_text(pes, 1, emit.child_value("CNPJ"), -1, SQLITE_TRANSIENT);
  int64_t fornecedor = primeiro_id(pes);
  sqlite3_finalize(pes);
  if (!fornecedor) {
    sqlite3_stmt* st = preparar(db,
        "INSERT INTO pessoas (uuid, criado_em, alterado_em, pendente_sincronizacao, row_version, nome_razao_social, "
        "cpf_cnpj, pessoa_fisica, ie_rg, tipo_contribuinte, regime_tributario, e_cliente, e_fornecedor, e_vendedor, "
        "e_transportadora, e_operador, e_funcionario, e_tecnico, e_administrador, cliente_desde) VALUES "
        "(lower(hex(randomblob(16))), ?1, ?1, 1, 1, ?2, ?3, 0, ?4, 0, 1, 0, 1, 0, 0, 0, 0, 0, 0, ?1)");
    sqlite3_bind_text(st, 1, agora, -1, SQLITE_STATIC);
    sqlite3_bind_text(st, 2, emit.child_value("xNome"), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(st, 3, emit.child_value("CNPJ"), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(st, 4, emit.child_value("IE"), -1, SQLITE_TRANSIENT);
    sqlite3_step(st);
    sqlite3_finalize(st);
    // Must be read before the next insert on this connection, which would overwrite it. The note's
    // id below follows the same rule.
    fornecedor = sqlite3_last_insert_rowid(db);
  }
  pugi::xml_node ide = inf.child("ide");
  pugi::xml_node tot = inf.child("total").child("ICMSTot");
  sqlite3_stmt* st = preparar(db,
      "INSERT INTO notas_entrada (uuid, criado_em, alterado_em, pendente_sincronizacao, row_version, numero, serie, "
      "chave, modelo, natureza, finalidade, fornecedor_id, data_emissao, status, xml_original, valor_produtos, "
      "valor_desconto, valor_total, ativo) VALUES (lower(hex(randomblob(16))), ?1, ?1, 1, 1, ?2, ?3, ?4, ?5, ?6, "
      "'Normal', ?7, ?1, 'Rascunho', ?8, ?9, ?10, ?11, 1)");
  sqlite3_bind_text(st, 1, agora, -1, SQLITE_STATIC);
  sqlite3_bind_text(st, 2, ide.child_value("nNF"), -1, SQLITE_TRANSIENT);
  sqlite3_bind_text(st, 3, ide.child_value("serie"), -1, SQLITE_TRANSIENT);
  sqlite3_bind_text(st, 4, chave.c_str(), -1, SQLITE_TRANSIENT);
  sqlite3_bind_text(st, 5, ide.child_value("mod"), -1, SQLITE_TRANSIENT);
  sqlite3_bind_text(st, 6, ide.child_value("natOp"), -1, SQLITE_TRANSIENT);
  sqlite3_bind_int64(st, 7, fornecedor);
  // The whole XML is bound without a copy. That holds because x outlives the statement, which is
  // finalized before the function returns.
  sqlite3_bind_text(st, 8, x.c_str(), static_cast<int>(x.size()), SQLITE_STATIC);
  sqlite3_bind_double(st, 9, tot.child("vProd").text().as_double());
  sqlite3_bind_double(st, 10, tot.child("vDesc").text().as_double());
  sqlite3_bind_double(st, 11, tot.child("vNF").text().as_double());
  sqlite3_step(st);
  sqlite3_finalize(st);
  const int64_t nota = sqlite3_last_insert_rowid(db);
  // Both statements are prepared once per note and reused for its 20 items, so the loop pays for
  // binding and stepping but not for parsing SQL.
  sqlite3_stmt* prod = preparar(db, "SELECT id FROM produtos WHERE codigo_barras = ?1");
  sqlite3_stmt* item = preparar(db,
      "INSERT INTO itens_nota_entrada (uuid, criado_em, alterado_em, pendente_sincronizacao, row_version, "
      "nota_entrada_id, produto_id, sequencia, descricao, cfop, quantidade, valor_unitario, desconto, frete, seguro, "
      "outras_despesas, valor_total, ncm, cst_icms, origem, base_calculo_icms, valor_icms, aliquota_icms, valor_icms_st, "
      "valor_ipi, valor_pis, valor_cofins) VALUES (lower(hex(randomblob(16))), ?1, ?1, 1, 1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, "
      "0, 0, 0, 0, ?9, ?10, ?11, ?12, ?13, ?14, ?15, 0, 0, ?16, ?17)");
  size_t n = 0;
  for (pugi::xml_node det = inf.child("det"); det; det = det.next_sibling("det")) {
    pugi::xml_node p = det.child("prod");
    // The tax group's element name varies with the tax situation (ICMS00 in these notes), so the
    // first child is taken whatever it is called. PIS and COFINS are read the same way below.
    pugi::xml_node icms = det.child("imposto").child("ICMS").first_child();
    std::string ean = p.child_value("cEAN");
    // Without a barcode the supplier's own code is looked up instead, such as C1 for the second
    // item.
    if (ean == "SEM GTIN") ean = p.child_value("cProd");
    sqlite3_bind_text(prod, 1, ean.c_str(), -1, SQLITE_TRANSIENT);
    const int64_t produto = primeiro_id(prod);
    sqlite3_bind_text(item, 1, agora, -1, SQLITE_STATIC);
    sqlite3_bind_int64(item, 2, nota);
    // The null has to be bound explicitly: a reset keeps earlier bindings, so an unmatched item
    // would otherwise inherit the product of the one before it.
    if (produto) sqlite3_bind_int64(item, 3, produto);
    else sqlite3_bind_null(item, 3);
    // Incremented before use, so the sequence starts at 1 and n ends as the number of items, which
    // is the return value.
    sqlite3_bind_int64(item, 4, static_cast<int64_t>(++n));
    sqlite3_bind_text(item, 5, p.child_value("xProd"), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(item, 6, p.child_value("CFOP"), -1, SQLITE_TRANSIENT);
    sqlite3_bind_double(item, 7, p.child("qCom").text().as_double());
    sqlite3_bind_double(item, 8, p.child("vUnCom").text().as_double());
    sqlite3_bind_double(item, 9, p.child("vProd").text().as_double());
    sqlite3_bind_text(item, 10, p.child_value("NCM"), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(item, 11, icms.child_value("CST"), -1, SQLITE_TRANSIENT);
    sqlite3_bind_int64(item, 12, icms.child("orig").text().as_llong());
    sqlite3_bind_double(item, 13, icms.child("vBC").text().as_double());
    sqlite3_bind_double(item, 14, icms.child("vICMS").text().as_double());
    sqlite3_bind_double(item, 15, icms.child("pICMS").text().as_double());
    sqlite3_bind_double(item, 16, det.child("imposto").child("PIS").first_child().child("vPIS").text().as_double());
    sqlite3_bind_double(item, 17, det.child("imposto").child("COFINS").first_child().child("vCOFINS").text().as_double());
    sqlite3_step(item);
    sqlite3_reset(item);
  }
  // Statements are finalized before the connection goes back to the pool, where another caller may
  // pick it up.
  sqlite3_finalize(prod);
  sqlite3_finalize(item);
  sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  base().pool->devolver(std::move(con));
  return n;
}

using Caminho = size_t (*)(const std::string&);

// Both cases share proxima, so the second goes on from the note where the first stopped. After the
// 3,000th note the tables are emptied with the clock paused and the list starts again; without
// that, keys would repeat.
void BM_ImportarXml(benchmark::State& st, Caminho caminho) {
  base();
  for (auto _ : st) {
    if (proxima >= static_cast<int>(base().xmls.size())) {
      st.PauseTiming();
      limpar();
      proxima = 0;
      st.ResumeTiming();
    }
    benchmark::DoNotOptimize(caminho(base().xmls[proxima++]));
  }
}

BENCHMARK_CAPTURE(BM_ImportarXml, nota_20_itens_servico, importar_servico)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ImportarXml, nota_20_itens_direto, importar_direto)->Unit(benchmark::kMillisecond);

// Imports notes 0 to 999 from empty note tables, so both paths handle the same texts. The cleanup
// runs before the clock is read and is not counted.
double mil_notas_ms(Caminho caminho) {
  limpar();
  const auto a = std::chrono::steady_clock::now();
  for (int n = 0; n < NOTAS; ++n) caminho(base().xmls[n]);
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - a).count();
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  // Seeds the database if a filter kept the benchmarks from doing so; otherwise the limpar() call
  // in mil_notas_ms would have no tables to clear.
  base();
  const double s = mil_notas_ms(importar_servico);
  const double d = mil_notas_ms(importar_direto);
  std::printf("importar 1.000 NF-e de 20 itens: serviço %.0f ms, pugixml + SQLite direto %.0f ms, razão %.2f\n", s, d,
              s / d);
  benchmark::Shutdown();
  return 0;
}
