// CFOP e IBPT: a semeadura que não desfaz o que o usuário mudou, a busca e a conferência; a
// leitura do CSV do IBPT conferida com o módulo csv do Python nos mesmos arquivos; a troca da
// tabela por UF, as recusas que não mudam nada e a aplicação aos produtos.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "core/database/sessao.hpp"
#include "core/services/fiscal/fiscal_tabelas_service.hpp"
#include "core/services/produtos/produto_service.hpp"
#include "tests/apoio/cadastro_apoio.hpp"
#include "tests/apoio/processo.hpp"

using namespace quelta;
namespace fs = std::filesystem;

namespace {

// Fixture for the CFOP and IBPT tables. Its helpers either open a session of their own or go
// around the sessions through sqlite3, so the checks see what really reached the database file and
// not what one session still holds in memory.
class Tabelas : public cadastro_apoio::Banco {
 protected:
  // Rows come back one per line with the columns split by "|", and a NULL prints as nothing, which
  // is why some expected texts have empty fields.
  std::string sql(const std::string& comando) { return sqlite(pasta() / "quelta_pdv.db", comando); }
  Json importar(const std::string& bytes, const char* uf = "") {
    auto s = empresa();
    return fiscal::importar_ibpt(s, bytes, uf);
  }
  // The NCM is a Json so that a test can pass nullptr for a product without one. The id returned
  // lets the caller find the row again by SQL.
  int64_t produto(const char* gtin, Json ncm, int origem) {
    auto s = empresa();
    return produto_service::salvar(s, Json{{"codigo_barras", gtin}, {"descricao", std::string("Produto ") + gtin},
                                           {"preco", "10"}, {"ncm", ncm}, {"origem", origem}})
        .produto.id();
  }
};

TEST_F(Tabelas, SemeaduraUmaVezSoEPreservaOQueOUsuarioMudou) {
  auto s = empresa();
  // 42 is the whole list, and it matches the counts per type and scope further down: 11 + 2 + 6
  // entries and 14 + 2 + 7 exits.
  EXPECT_EQ(fiscal::semear_cfops(s), 42);
  EXPECT_EQ(fiscal::semear_cfops(s), 0);
  // Three kinds of user change, made outside the session: a code switched off, a description
  // rewritten and a row deleted.
  sql("UPDATE cfops SET ativo = 0 WHERE codigo = '5102'; UPDATE cfops SET descricao = 'Minha' WHERE codigo = '1102';"
      "DELETE FROM cfops WHERE codigo = '7102'");
  auto s2 = empresa();
  // Seeding goes by the missing code alone, so only the deleted 7102 is inserted again. 5102 stays
  // inactive and 1102 keeps its new description.
  EXPECT_EQ(fiscal::semear_cfops(s2), 1);
  EXPECT_EQ(sql("SELECT codigo, ativo, descricao FROM cfops WHERE codigo IN ('5102','1102','7102') ORDER BY codigo"),
            "1102|1|Minha\n5102|0|Venda de mercadoria adquirida ou recebida de terceiros\n"
            "7102|1|Venda de mercadoria adquirida ou recebida de terceiros");
  // Tipo e escopo gravados pela classificação, e as marcas de estoque/financeiro da lista.
  EXPECT_EQ(sql("SELECT tipo, escopo, count(*) FROM cfops GROUP BY tipo, escopo ORDER BY tipo, escopo"),
            "Entrada|Estadual|11\nEntrada|Exterior|2\nEntrada|Interestadual|6\nSaida|Estadual|14\n"
            "Saida|Exterior|2\nSaida|Interestadual|7");
  // The inner query sorts before group_concat joins the codes, so the text compared has a steady
  // order.
  EXPECT_EQ(sql("SELECT group_concat(codigo) FROM (SELECT codigo FROM cfops WHERE gera_financeiro = 0 ORDER BY codigo)"),
            "1910,5910,5911");
}

TEST_F(Tabelas, ClassificacaoPeloPrimeiroDigito) {
  // Digits 1 to 3 give entries and 5 to 7 exits, with the scope following the digit. Whatever has
  // no case of its own, such as 4, 9 or an empty code, falls to Saida and Estadual instead of
  // failing.
  const std::tuple<const char*, const char*, const char*> casos[] = {
      {"1102", "Entrada", "Estadual"}, {"2102", "Entrada", "Interestadual"}, {"3102", "Entrada", "Exterior"},
      {"5102", "Saida", "Estadual"},   {"6102", "Saida", "Interestadual"},   {"7102", "Saida", "Exterior"},
      {"4102", "Saida", "Estadual"},   {"", "Saida", "Estadual"},            {"9", "Saida", "Estadual"},
  };
  for (auto [codigo, tipo, escopo] : casos)
    EXPECT_EQ(fiscal::classificar_cfop(codigo), std::make_pair(std::string(tipo), std::string(escopo))) << codigo;
}

TEST_F(Tabelas, BuscaEConferencia) {
  auto s = empresa();
  fiscal::semear_cfops(s);
  // 5202 also has the description searched for below, so its absence from the results comes from
  // this flag and not from the text.
  sql("UPDATE cfops SET ativo = 0 WHERE codigo = '5202'");
  // Joins the codes found, each with a space after it, so one string comparison checks the rows,
  // their number and their order.
  auto codigos = [&](const char* filtro, const char* tipo) {
    std::string r;
    for (const Json& c : fiscal::buscar_cfops(s, filtro, tipo)) r += c["codigo"].get<std::string>() + " ";
    return r;
  };
  // Descrição sem caixa (com acento), código por trecho, tipo exato; a inativa fica de fora.
  EXPECT_EQ(codigos("  DEVOLUÇÃO DE COMPRA ", ""), "5201 5556 6202 ");
  // The same text finds nothing here because the codes that carry it are exits: the type narrows
  // the text search, it does not widen it.
  EXPECT_EQ(codigos("devolução de compra", "Entrada"), "");
  EXPECT_EQ(codigos("110", "Entrada"), "1101 1102 ");
  EXPECT_EQ(codigos("ativo imobilizado", "Saida"), "5551 6551 ");
  // An empty filter and an empty type restrict nothing: the 42 seeded codes less the inactive
  // 5202.
  EXPECT_EQ(fiscal::buscar_cfops(s, "", "").size(), 41u);

  auto v = fiscal::validar_cfop(s, " 5202 ");  // inativa ainda é conferida
  ASSERT_TRUE(v);
  // The spaces around the code are dropped before the lookup. Comparing the dump also fixes the
  // order of the keys.
  EXPECT_EQ(v->dump(), R"({"codigo":"5202","descricao":"Devolução de compra para comercialização","tipo":"Saida","escopo":"Estadual"})");
  EXPECT_FALSE(fiscal::validar_cfop(s, "5999"));
}

// Os arquivos de teste e o que o leitor de CSV do Python tira deles, com a mesma redução de
// cabeçalho: o NCM (dígitos), a UF, a exceção e a descrição de cada linha guardada.
std::string pelo_python(const std::string& arquivo, const std::string& uf) {
  // The reference reader. It tries UTF-8 before Latin-1 and takes the separator most seen in the
  // first 2000 characters, a tie going to the semicolon. Headers are lowercased and stripped to
  // letters and digits, but accents stay, so "Descrição" matches nothing while "Descricao" does.
  // The first column with a known name wins. The UF of the row comes before the one passed in, and
  // the cuts are 10 digits of NCM, 2 of UF, 3 of exception and 300 of description.
  const std::string script = R"PY(
import csv, io, re, sys
b = open(sys.argv[1], 'rb').read()
if b.startswith(b'\xef\xbb\xbf'): b = b[3:]
try: t = b.decode('utf-8')
except UnicodeDecodeError: t = b.decode('latin-1')
d = ';' if t[:2000].count(';') >= t[:2000].count(',') else ','
mapa = {'codigo':'ncm','ncm':'ncm','ex':'excecao','excecao':'excecao','descricao':'descricao','uf':'uf'}
r = csv.reader(io.StringIO(t, newline=''), delimiter=d)
cab = next(r)
pos = {}
for i, h in enumerate(cab):
    k = ''.join(c for c in h.lower() if c.isalnum())
    if k in mapa and mapa[k] not in pos: pos[mapa[k]] = i
for l in r:
    if not l: continue
    g = lambda n: l[pos[n]].strip() if n in pos and pos[n] < len(l) else ''
    ncm = re.sub(r'[^0-9]', '', g('ncm'))
    if not ncm: continue
    uf = (g('uf') or sys.argv[2].strip()).upper()[:2]
    sys.stdout.write('%s|%s|%s|%s\n' % (ncm[:10], uf, (g('excecao') or '0')[:3], g('descricao')[:300]))
)PY";
  const fs::path py = fs::temp_directory_path() / "quelta_ibpt_csv.py";
  // The unnamed stream closes at the end of this statement, so the script is complete on disk
  // before Python opens it.
  std::ofstream(py) << script;
  std::string saida = apoio::executar("/usr/bin/python3 " + apoio::aspas_shell(py.string()) + " " + apoio::aspas_shell(arquivo) +
                         " " + apoio::aspas_shell(uf));
  if (!saida.empty() && saida.back() == '\n') saida.pop_back();  // o sqlite3 também não deixa a última quebra
  return saida;
}

TEST_F(Tabelas, LeituraDoIbptIgualAoCsvDoPython) {
  struct Caso {
    const char* nome;
    std::string bytes;
    const char* uf;
  };
  // The first file keeps three rows, since the one without NCM and the blank one are dropped. In
  // the second, the empty UF becomes RJ from the argument while "mg" stays as MG. In the third,
  // the 13 digits are cut to 1234567890, "abcd" to "abc", and "9" followed by x leaves NCM 9.
  const Caso casos[] = {
      {"ponto_e_virgula_bom_crlf",
       "\xEF\xBB\xBF" "codigo;ex;tipo;descricao;nacionalfederal;importadosfederal;estadual;municipal;vigenciainicio;vigenciafim;chave;versao;fonte\r\n"
       "01012100;;0;Cavalos reprodutores;4,20;6,30;18,00;0,00;01/01/2026;31/03/2026;A1B2;26.1.A;IBPT\r\n"
       "0101.29.00;01;0;\"Outros; \"\"vivos\"\"\";4,20;6,30;18,00;0,00;2026-01-01;31-03-2026;A1B2;26.1.A;IBPT\r\n"
       ";;;sem ncm;1;1;1;1;;;;;\r\n"
       "\r\n"
       "22030000;;0;\"Cerveja de malte\nem lata\";13.45;15.10;25;0;x;y;;;\r\n",
       "sp"},
      {"virgula_latin1_sem_uf_no_arquivo",
       "NCM,Descri\xE7\xE3o,Descricao,Nacional Federal,UF\n"
       "84713012, Computador port\xE1til ,Port\xE1til,9.5,\n"
       "84713019,x,\"Outros, com v\xEDrgula\",9.5,mg\n",
       "rj"},
      {"cabecalho_ncm_com_caixa_mista",
       "Ncm;Ex;Descri\xC3\xA7\xC3\xA3o;Descricao;Estadual\n1234567890123;abcd;ignorada;Nome longo;7\n\"9\"x;;;;\n", ""},
  };
  for (const Caso& c : casos) {
    const fs::path arq = pasta() / (std::string(c.nome) + ".csv");
    // Binary mode keeps the CRLF and the Latin-1 bytes as they are, so Python reads the very bytes
    // given to importar.
    std::ofstream(arq, std::ios::binary) << c.bytes;
    // An import replaces only the UFs it brings, so rows of SP from the first case would otherwise
    // remain and mix with those of RJ and MG.
    sql("DELETE FROM tabela_ibpt");
    importar(c.bytes, c.uf);
    // Joining text with NULL gives NULL in SQLite, so without coalesce a row with no description
    // would vanish from the comparison.
    const std::string nosso =
        sql("SELECT ncm || '|' || uf || '|' || excecao || '|' || coalesce(descricao, '') FROM tabela_ibpt ORDER BY id");
    EXPECT_EQ(nosso, pelo_python(arq.string(), c.uf)) << c.nome;
  }
  // Os números, as datas e a versão do primeiro arquivo.
  sql("DELETE FROM tabela_ibpt");
  const Json r = importar(casos[0].bytes, "sp");
  EXPECT_EQ(r.dump(), R"({"importados":3,"substituidos":0,"ufs":["SP"],"versao":"26.1.A"})");
  // Decimal comma and decimal point are both read ("4,20" and "13.45"), as are the three date
  // forms. The unreadable dates "x" and "y" are stored as empty and do not refuse the row.
  EXPECT_EQ(sql("SELECT ncm, nacional_federal, importados_federal, estadual, vigencia_inicio, vigencia_fim, versao "
                "FROM tabela_ibpt ORDER BY id"),
            "01012100|4.2|6.3|18|2026-01-01 00:00:00.000000|2026-03-31 00:00:00.000000|26.1.A\n"
            "01012900|4.2|6.3|18|2026-01-01 00:00:00.000000|2026-03-31 00:00:00.000000|26.1.A\n"
            "22030000|13.45|15.1|25|||");
}

TEST_F(Tabelas, ImportacaoTrocaATabelaDaUfERecusasNaoMudamNada) {
  const std::string sp = "ncm;descricao;estadual\n01;a;1\n02;b;2\n03;c;3\n";
  EXPECT_EQ(importar(sp, "SP")["importados"], 3);
  // With no UF in the row nor in the argument, the line is kept under an empty UF, which counts as
  // a group of its own.
  EXPECT_EQ(importar("ncm;uf;estadual\n01;mg;1\n02;;5\n", "")["ufs"].dump(), R"(["","MG"])");
  // O mesmo arquivo de SP de novo: uma cópia só, e as linhas de MG e sem UF ficam.
  const Json r = importar(sp, "sp");
  EXPECT_EQ(r["importados"], 3);
  EXPECT_EQ(r["substituidos"], 3);
  EXPECT_EQ(sql("SELECT uf, count(*) FROM tabela_ibpt GROUP BY uf ORDER BY uf"), "|1\nMG|1\nSP|3");

  // The second case has only a byte order mark and blank lines, so no header is left. In the third
  // the accented "Código" is not taken as the NCM column, and in the fourth "abc" has no digits to
  // form an NCM.
  const std::pair<std::string, std::string> recusas[] = {
      {"", "O arquivo está vazio ou não tem cabeçalho."},
      {"\xEF\xBB\xBF\r\n\r\n", "O arquivo está vazio ou não tem cabeçalho."},
      {"C\xC3\xB3" "digo;descricao\n0101;Cavalos\n", "Não encontrei a coluna de NCM."},
      {"ncm;descricao\n;sem\nabc;nada\n", "Nenhuma linha com NCM válido foi encontrada."},
  };
  for (const auto& [bytes, msg] : recusas) {
    const std::string m = MENSAGEM_DE(importar(bytes, "SP"));
    // Only the start is compared, since the message may go on after it.
    EXPECT_EQ(m.substr(0, msg.size()), msg) << bytes;
  }
  EXPECT_NE(MENSAGEM_DE(importar("uf;descricao\nSP;x")).find("CSV por UF"), std::string::npos);
  // Still 3 rows of SP, 1 of MG and 1 without UF: a refusal must not delete the old SP rows first.
  EXPECT_EQ(sql("SELECT count(*) FROM tabela_ibpt"), "5");
  auto s = empresa();
  // The row without UF counts among the 5 records but is not listed in the UFs. The version is
  // empty because these files have no such column.
  EXPECT_EQ(fiscal::estado_das_tabelas(s).dump(), R"({"cfops":0,"ibpt_registros":5,"ibpt_ufs":["MG","SP"],"ibpt_versao":""})");
}

TEST_F(Tabelas, AliquotaEAplicacaoNosProdutos) {
  importar("codigo;ex;descricao;nacionalfederal;importadosfederal;estadual;municipal;versao\n"
           "22030000;;Cerveja;13,45;15,10;25,00;0;26.1.A\n"
           "84713012;;Portátil;9,50;12,00;18,00;2,00;26.1.A\n",
           "SP");
  auto s = empresa();
  // The NCM is reduced to digits and the UF ignores case. The last argument picks the imported
  // federal rate, 12.00 and not 9.50, so the total is 12 + 18 + 2 = 32.
  auto a = fiscal::aliquota_por_ncm(s, "8471.30.12", "sp", true);
  ASSERT_TRUE(a);
  EXPECT_EQ(a->dump(), R"({"ncm":"84713012","descricao":"Portátil","federal":12.0,"estadual":18.0,"municipal":2.0,"total":32.0,"versao":"26.1.A"})");
  // Without a UF the SP row is still found, and the national rate is the default: 13.45 + 25 + 0 =
  // 38.45.
  EXPECT_EQ((*fiscal::aliquota_por_ncm(s, "22030000"))["total"], 38.45);
  EXPECT_FALSE(fiscal::aliquota_por_ncm(s, "22030000", "RJ"));
  EXPECT_FALSE(fiscal::aliquota_por_ncm(s, " - "));

  sql("UPDATE produtos SET ativo = 0");  // o catálogo inicial fica de fora da conta
  const int64_t nacional = produto("7890000000017", "22030000", 0);
  // Origin 1 makes this product take the imported rate, hence 32 below.
  const int64_t importado = produto("7890000000024", "84713012", 1);
  produto("7890000000031", nullptr, 0);
  produto("7890000000048", "99999999", 0);
  const int64_t inativo = produto("7890000000055", "22030000", 0);
  sql("UPDATE produtos SET ativo = 0 WHERE id = " + std::to_string(inativo));
  // The four active products split into 2 updated, 1 without NCM and 1 whose NCM 99999999 has no
  // row in the table. The inactive one is not counted, although its NCM is in the table.
  EXPECT_EQ(fiscal::aplicar_ibpt_nos_produtos(s, "SP").dump(), R"({"produtos":4,"atualizados":2,"sem_ncm":1,"sem_tabela":1})");
  EXPECT_EQ(sql("SELECT id, percentual_tributos FROM produtos WHERE percentual_tributos IS NOT NULL ORDER BY id"),
            std::to_string(nacional) + "|38.45\n" + std::to_string(importado) + "|32");
  // Reaplicar a mesma tabela não carimba ninguém de novo.
  const std::string carimbos = sql("SELECT group_concat(alterado_em) FROM produtos");
  auto s2 = empresa();
  // Only products whose percentage changes count as updated, so a second run gives zero.
  EXPECT_EQ(fiscal::aplicar_ibpt_nos_produtos(s2, "SP")["atualizados"], 0);
  EXPECT_EQ(sql("SELECT group_concat(alterado_em) FROM produtos"), carimbos);
}

}  // namespace
