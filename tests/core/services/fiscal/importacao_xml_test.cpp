// Importação do XML de NF-e: as formas do mesmo documento (NFe sozinha, nfeProc, prefixo no
// espaço de nomes, Latin-1, marca de ordem de bytes) gravam o mesmo; os grupos de imposto de cada
// item (ICMS normal e ST, CSOSN do Simples, IPI, PIS, COFINS), o casamento de produto e de
// fornecedor e os totais, conferidos no arquivo pelo sqlite3; as recusas que não gravam nada
// (DOCTYPE com entidade externa, tamanho, sem NF-e, duplicada) e a duplicidade entre duas
// estações ao mesmo tempo.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <thread>

#include "core/database/database.hpp"
#include "core/services/fiscal/importacao_xml.hpp"
#include "core/services/produtos/produto_service.hpp"
#include "tests/apoio/cadastro_apoio.hpp"
#include "tests/apoio/processo.hpp"

using namespace quelta;
namespace fs = std::filesystem;

namespace {

const char* const NS = "http://www.portalfiscal.inf.br/nfe";

// Um item: o que muda de um para outro nos testes.
struct Det {
  std::string prod;     // filhos de <prod>
  std::string imposto;  // filhos de <imposto>
};

const Det ICMS00{
    "<cProd>A1</cProd><cEAN>7891000000011</cEAN><xProd>Café torrado 500 g</xProd><NCM>09012100</NCM>"
    "<CEST>1700100</CEST><CFOP>5102</CFOP><qCom>10.0000</qCom><vUnCom>12.3456</vUnCom><vProd>123.46</vProd>"
    "<vDesc>1.46</vDesc><vFrete>2.00</vFrete><vSeg>0.50</vSeg><vOutro>0.25</vOutro>",
    "<ICMS><ICMS00><orig>0</orig><CST>00</CST><modBC>3</modBC><vBC>123.46</vBC><pICMS>18.00</pICMS>"
    "<vICMS>22.22</vICMS></ICMS00></ICMS>"
    "<IPI><cEnq>999</cEnq><IPITrib><CST>50</CST><vBC>123.46</vBC><pIPI>5.00</pIPI><vIPI>6.17</vIPI></IPITrib></IPI>"
    "<PIS><PISAliq><CST>01</CST><vBC>123.46</vBC><pPIS>1.65</pPIS><vPIS>2.04</vPIS></PISAliq></PIS>"
    "<COFINS><COFINSAliq><CST>01</CST><vBC>123.46</vBC><pCOFINS>7.60</pCOFINS><vCOFINS>9.38</vCOFINS></COFINSAliq></COFINS>"};
// Simples Nacional: CSOSN no lugar do CST, sem base nem valor; "SEM GTIN" casa pelo cProd.
const Det SIMPLES{
    "<cProd>7891000000028</cProd><cEAN>sem gtin</cEAN><xProd>Açúcar</xProd><NCM>17019900</NCM><CFOP>5102</CFOP>"
    "<qCom>2</qCom><vUnCom>5</vUnCom><vProd>10.00</vProd>",
    "<ICMS><ICMSSN102><orig>2</orig><CSOSN>102</CSOSN></ICMSSN102></ICMS>"
    "<PIS><PISOutr><CST>99</CST><vPIS>0.10</vPIS></PISOutr></PIS>"
    "<COFINS><COFINSNT><CST>07</CST></COFINSNT></COFINS>"};
// ICMS com ST, código de barras sem produto, origem que não é número, sem quantidade.
const Det ST{
    "<cProd>X9</cProd><cEAN>7890000009999</cEAN><xProd>Refrigerante</xProd><CFOP>5405</CFOP>"
    "<vUnCom>7.5</vUnCom><vProd>7.50</vProd>",
    "<ICMS><ICMS10><orig>A</orig><CST>10</CST><vBC>7.50</vBC><pICMS>12</pICMS><vICMS>0.90</vICMS>"
    "<vICMSST>1.10</vICMSST></ICMS10></ICMS>"
    "<IPI><IPINT><CST>53</CST></IPINT></IPI>"};

const char* const TOTAL =
    "<total><ICMSTot><vBC>130.96</vBC><vProd>140.96</vProd><vDesc>1.46</vDesc><vNF>147.00</vNF></ICMSTot></total>";

// A NF-e montada com o prefixo dado ("" = espaço de nomes padrão). `emit` e `total` entram como
// estão, já com o prefixo; `id` vazio não põe o atributo.
std::string nfe(const std::string& id, const std::vector<Det>& itens, const std::string& p = "",
                const std::string& ide_extra = "<dhEmi>2026-12-10T14:30:00-03:00</dhEmi>",
                const std::string& emit = "", const std::string& total = TOTAL) {
  auto tag = [&](const std::string& t) { return p.empty() ? t : p + ":" + t; };
  auto el = [&](const std::string& t, const std::string& dentro) { return "<" + tag(t) + ">" + dentro + "</" + tag(t) + ">"; };
  // Sem prefixo, as tags vêm como estão; com prefixo, cada tag simples do texto ganha o prefixo.
  auto prefixar = [&](const std::string& x) {
    if (p.empty()) return x;
    std::string r;
    for (size_t i = 0; i < x.size(); ++i) {
      r += x[i];
      if (x[i] == '<' && i + 1 < x.size()) {
        if (x[i + 1] == '/') r += '/', ++i;
        r += p + ":";
      }
    }
    return r;
  };
  std::string dets;
  int n = 0;
  for (const Det& d : itens)
    dets += "<" + tag("det") + " nItem=\"" + std::to_string(++n) + "\">" + el("prod", prefixar(d.prod)) +
            el("imposto", prefixar(d.imposto)) + "</" + tag("det") + ">";
  const std::string xmlns = p.empty() ? " xmlns=\"" + std::string(NS) + "\"" : " xmlns:" + p + "=\"" + NS + "\"";
  const std::string e = emit.empty() ? el("emit", prefixar("<CNPJ>12.345.678/0001-95</CNPJ><xNome>Distribuidora Açaí Ltda</xNome>"
                                                            "<IE>110042490114</IE>"))
                                     : prefixar(emit);
  return "<" + tag("NFe") + xmlns + "><" + tag("infNFe") + " versao=\"4.00\"" + (id.empty() ? "" : " Id=\"NFe" + id + "\"") +
         ">" + el("ide", prefixar("<cUF>35</cUF><natOp>Venda de mercadoria</natOp><mod>55</mod><serie>1</serie><nNF>4321</nNF>" +
                                  ide_extra)) +
         e + dets + prefixar(total) + "</" + tag("infNFe") + "></" + tag("NFe") + ">";
}

std::string chave(int n) {
  std::string c = "3526121234567800019555001000004321" + std::to_string(1000000000 + n);
  return c.substr(0, 44);
}

std::string processada(const std::string& xml_nfe) {
  return std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?><nfeProc xmlns=\"") + NS + "\" versao=\"4.00\">" + xml_nfe +
         "<protNFe versao=\"4.00\"><infProt><cStat>100</cStat><xMotivo>Autorizado o uso da NF-e</xMotivo></infProt>"
         "</protNFe></nfeProc>";
}

// UTF-8 -> Latin-1 (os textos dos testes só têm letras do Latin-1).
std::string latin1(const std::string& u) {
  std::string r;
  for (size_t i = 0; i < u.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(u[i]);
    if (c >= 0xC0 && i + 1 < u.size()) {
      r += static_cast<char>(((c & 0x1F) << 6) | (static_cast<unsigned char>(u[++i]) & 0x3F));
    } else {
      r += static_cast<char>(c);
    }
  }
  return r;
}

class ImportacaoXml : public cadastro_apoio::Banco {
 protected:
  std::string sql(const std::string& comando) { return sqlite(pasta() / "quelta_pdv.db", comando); }
  fs::path arquivo(const std::string& nome, const std::string& bytes) {
    const fs::path f = pasta() / nome;
    std::ofstream(f, std::ios::binary) << bytes;
    return f;
  }
  fiscal::NotaImportada importar(const std::string& xml) {
    auto s = empresa();
    return fiscal::importar_xml(s, xml);
  }
  void produto(const char* gtin, const char* descricao) {
    auto s = empresa();
    produto_service::salvar(s, Json{{"codigo_barras", gtin}, {"descricao", descricao}, {"preco", "10"}});
  }
  std::string contagem() { return sql("SELECT (SELECT count(*) FROM notas_entrada), (SELECT count(*) FROM itens_nota_entrada), (SELECT count(*) FROM pessoas)"); }
};

TEST_F(ImportacaoXml, AsFormasDoMesmoDocumentoGravamOMesmo) {
  const std::vector<Det> itens = {ICMS00, SIMPLES};
  const struct {
    const char* nome;
    std::string bytes;
  } casos[] = {
      {"nfe.xml", nfe(chave(1), itens)},
      {"proc.xml", processada(nfe(chave(2), itens))},
      {"prefixo.xml", nfe(chave(3), itens, "nfe")},
      {"proc_prefixo.xml", "<p:nfeProc xmlns:p=\"" + std::string(NS) + "\">" + nfe(chave(4), itens, "q") + "</p:nfeProc>"},
      {"latin1.xml", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>" + latin1(nfe(chave(5), itens))},
      {"bom.xml", "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?>" + nfe(chave(6), itens)},
  };
  for (const auto& c : casos) {
    auto s = empresa();
    const fiscal::NotaImportada n = fiscal::importar_arquivo(s, arquivo(c.nome, c.bytes).string());
    EXPECT_EQ(n.itens.size(), 2u) << c.nome;
    EXPECT_EQ(sql("SELECT numero, serie, modelo, natureza, status, data_emissao, valor_produtos, valor_total, "
                  "substr(chave, 41), length(xml_original) > 500 FROM notas_entrada WHERE id = " +
                  std::to_string(n.nota.id())),
              "4321|1|55|Venda de mercadoria|Rascunho|2026-12-10 17:30:00.000000|140.96|147|" + chave(&c - casos + 1).substr(40) + "|1")
        << c.nome;
    EXPECT_EQ(sql("SELECT group_concat(descricao, ';') FROM (SELECT descricao FROM itens_nota_entrada WHERE nota_entrada_id = " +
                  std::to_string(n.nota.id()) + " ORDER BY sequencia)"),
              "Café torrado 500 g;Açúcar")
        << c.nome;
  }
  // Um fornecedor só, achado pelo CNPJ nas importações seguintes.
  EXPECT_EQ(sql("SELECT nome_razao_social, cpf_cnpj, e_fornecedor, pessoa_fisica, ie_rg FROM pessoas"),
            "Distribuidora Açaí Ltda|12345678000195|1|0|110042490114");
  EXPECT_EQ(sql("SELECT count(DISTINCT fornecedor_id), count(*) FROM notas_entrada"), "1|6");
}

TEST_F(ImportacaoXml, GruposDeImpostoProdutosETotais) {
  produto("7891000000011", "Café");
  produto("7891000000028", "Açúcar cristal");
  const fiscal::NotaImportada n = importar(nfe(chave(1), {ICMS00, SIMPLES, ST}));
  ASSERT_EQ(n.itens.size(), 3u);
  EXPECT_EQ(sql("SELECT i.sequencia, p.descricao, i.cfop, i.ncm, i.cest, i.quantidade, i.valor_unitario, i.desconto, "
                "i.frete, i.seguro, i.outras_despesas, i.valor_total, i.cst_icms, i.origem, i.base_calculo_icms, "
                "i.aliquota_icms, i.valor_icms, i.valor_icms_st, i.valor_ipi, i.valor_pis, i.valor_cofins "
                "FROM itens_nota_entrada i LEFT JOIN produtos p ON p.id = i.produto_id ORDER BY i.sequencia"),
            "1|Café|5102|09012100|1700100|10|12.3456|1.46|2|0.5|0.25|123.46|00|0|123.46|18|22.22|0|6.17|2.04|9.38\n"
            "2|Açúcar cristal|5102|17019900||2|5|0|0|0|0|10|102|2|0||0|0|0|0.1|0\n"
            "3||5405|||1|7.5|0|0|0|0|7.5|10||7.5|12|0.9|1.1|0|0|0");
  EXPECT_EQ(sql("SELECT valor_produtos, valor_desconto, valor_total FROM notas_entrada"), "140.96|1.46|147");

  // Sem ICMSTot: produtos é a soma dos itens, total igual, desconto zero.
  const fiscal::NotaImportada sem = importar(nfe(chave(2), {ICMS00, ST}, "", "<dEmi>2010-05-01</dEmi>", "", ""));
  EXPECT_EQ(sql("SELECT valor_produtos, valor_desconto, valor_total, data_emissao FROM notas_entrada WHERE id = " +
                std::to_string(sem.nota.id())),
            "130.96|0|130.96|2010-05-01 00:00:00.000000");
}

TEST_F(ImportacaoXml, FornecedorReaproveitadoOuCriado) {
  {
    auto s = empresa();
    database::Registro p = s.novo("pessoas");
    p.definir("nome_razao_social", "Cliente Antigo");
    p.definir("cpf_cnpj", "12345678000195");
    p.definir("e_cliente", true);
    s.commit();
  }
  const auto a = importar(nfe(chave(1), {ST}));
  ASSERT_TRUE(a.fornecedor);
  EXPECT_EQ(sql("SELECT nome_razao_social, e_cliente, e_fornecedor, pessoa_fisica, ie_rg FROM pessoas"),
            "Cliente Antigo|1|1|0|110042490114");
  // A IE que a pessoa já tem fica.
  sql("UPDATE pessoas SET ie_rg = 'ISENTO'");
  importar(nfe(chave(2), {ST}));
  EXPECT_EQ(sql("SELECT ie_rg FROM pessoas"), "ISENTO");

  // Produtor pessoa física pelo CPF; emitente sem nome nem documento; nota sem emitente.
  const auto cpf = importar(nfe(chave(3), {ST}, "", "", "<emit><CPF>123.456.789-09</CPF><xNome>João Produtor</xNome></emit>"));
  EXPECT_EQ(sql("SELECT cpf_cnpj, pessoa_fisica, e_fornecedor FROM pessoas WHERE id = " + std::to_string(cpf.fornecedor->id())),
            "12345678909|1|1");
  const auto anonimo = importar(nfe(chave(4), {ST}, "", "", "<emit><IE>1</IE></emit>"));
  EXPECT_EQ(sql("SELECT nome_razao_social, cpf_cnpj IS NULL, pessoa_fisica FROM pessoas WHERE id = " +
                std::to_string(anonimo.fornecedor->id())),
            "Fornecedor sem nome|1|0");
  const auto sem_emit = importar(nfe(chave(5), {ST}, "", "", "<transp/>"));
  EXPECT_FALSE(sem_emit.fornecedor);
  EXPECT_EQ(sql("SELECT fornecedor_id IS NULL FROM notas_entrada WHERE id = " + std::to_string(sem_emit.nota.id())), "1");
  // Sem data nenhuma: agora.
  EXPECT_EQ(sql("SELECT abs(julianday(data_emissao) - julianday('now')) < 0.01 FROM notas_entrada WHERE id = " +
                std::to_string(sem_emit.nota.id())),
            "1");
}

TEST_F(ImportacaoXml, RecusasNaoGravamNada) {
  importar(nfe(chave(1), {ST}));
  const std::string antes = contagem();
  const std::string outro_ns = nfe(chave(2), {ST});
  const struct {
    std::string xml;
    std::string mensagem;  // começo da mensagem
    bool do_xml;           // XmlInvalidoError (senão, a falha geral)
  } casos[] = {
      {"<NFe><infNFe>", "XML inválido: ", true},
      {"", "XML inválido: ", true},
      // Entidade externa e entidade em cascata: recusadas antes de qualquer leitura.
      {"<?xml version=\"1.0\"?><!DOCTYPE NFe [<!ENTITY x SYSTEM \"file:///etc/passwd\">]>" +
           nfe(chave(3), {{"<xProd>&x;</xProd>", ""}}),
       "XML inválido: declarações DOCTYPE não são aceitas em uma NF-e.", true},
      {"<!DOCTYPE a [<!ENTITY a \"aaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;\">]><a>&b;</a>",
       "XML inválido: declarações DOCTYPE não são aceitas em uma NF-e.", true},
      {"<nfeProc><protNFe/></nfeProc>", "XML não contém uma NF-e (elemento infNFe ausente).", true},
      // O nome certo em outro espaço de nomes (ou sem nenhum) não é a NF-e.
      {std::string(outro_ns).replace(outro_ns.find(NS), std::string(NS).size(), "urn:outra"),
       "XML não contém uma NF-e (elemento infNFe ausente).", true},
      {"<NFe><infNFe Id=\"NFe1\"><det/></infNFe></NFe>", "XML não contém uma NF-e (elemento infNFe ausente).", true},
      {nfe(chave(4), {}), "A NF-e não contém itens.", true},
      {nfe(chave(8), {ST}, "", "", "<emit><CNPJ>123</CNPJ></emit>"), "O CPF/CNPJ do emitente não é válido: 123", true},
      {nfe(chave(1), {ST}), "Esta NF-e já foi importada (nota 4321, chave " + chave(1) + ").", true},
      {std::string(fiscal::TAMANHO_MAXIMO_XML + 1, ' '), "XML grande demais para uma NF-e (mais de 5 MB).", true},
      {nfe(chave(5), {{"<xProd>Item</xProd>", "<ICMS><ICMS00><CST>00</CST><pICMS>dezoito</pICMS></ICMS00></ICMS>"}}),
       "Alíquota de ICMS ilegível no item 1: dezoito", false},
      // Um valor legível que não cabe na coluna também não grava nada.
      {nfe(chave(6), {{"<xProd>Item</xProd><vProd>123456789012345678901</vProd>", ""}}), "O valor ", false},
  };
  for (const auto& c : casos) {
    bool do_xml = false;
    std::string msg;
    try {
      importar(c.xml);
    } catch (const fiscal::XmlInvalidoError& e) {
      do_xml = true;
      msg = e.what();
    } catch (const ValorInvalidoError& e) {
      msg = e.what();
    }
    EXPECT_EQ(msg.substr(0, c.mensagem.size()), c.mensagem) << c.xml.substr(0, 120);
    EXPECT_EQ(do_xml, c.do_xml) << msg;
    EXPECT_EQ(contagem(), antes) << msg;
  }
  EXPECT_EQ(sql("SELECT count(*) FROM pessoas WHERE cpf_cnpj IS NULL"), "0");

  // Arquivos: ausente e grande demais (o tamanho é visto antes de ler).
  auto s = empresa();
  const std::string falta = (pasta() / "nao_existe.xml").string();
  EXPECT_EQ(MENSAGEM_DE(fiscal::importar_arquivo(s, falta)), "Arquivo não encontrado: " + falta);
  EXPECT_EQ(MENSAGEM_DE(fiscal::importar_arquivo(s, pasta().string())), "Arquivo não encontrado: " + pasta().string());
  const fs::path grande = arquivo("grande.xml", nfe(chave(7), {ST}) + std::string(fiscal::TAMANHO_MAXIMO_XML, ' '));
  EXPECT_EQ(MENSAGEM_DE(fiscal::importar_arquivo(s, grande.string())),
            "Arquivo grande demais para uma NF-e (mais de 5 MB): " + grande.string());
  EXPECT_EQ(contagem(), antes);
}

TEST_F(ImportacaoXml, SemChaveNuncaEDuplicadaEComChaveSoUmaEstacaoGrava) {
  importar(nfe("", {ST}));
  importar(nfe("", {ST}));
  EXPECT_EQ(sql("SELECT count(*), count(chave) FROM notas_entrada"), "2|0");
  // Espaços em volta da chave (depois de tirar o "NFe") não fazem outra chave.
  importar(nfe("  " + chave(8) + " ", {ST}));
  EXPECT_EQ(MENSAGEM_DE(importar(nfe(chave(8), {ST}))), "Esta NF-e já foi importada (nota 4321, chave " + chave(8) + ").");

  // Duas estações importando o mesmo arquivo ao mesmo tempo: uma grava, a outra ouve que já foi.
  const std::string xml = processada(nfe(chave(9), {ICMS00, SIMPLES, ST}));
  std::atomic<int> gravadas{0}, recusadas{0};
  std::vector<std::thread> estacoes;
  for (int i = 0; i < 4; ++i)
    estacoes.emplace_back([&] {
      try {
        auto s = database::nova_sessao();
        fiscal::importar_xml(s, xml);
        ++gravadas;
      } catch (const fiscal::XmlInvalidoError& e) {
        if (std::string(e.what()).rfind("Esta NF-e já foi importada", 0) == 0) ++recusadas;
      }
    });
  for (auto& t : estacoes) t.join();
  EXPECT_EQ(gravadas.load(), 1);
  EXPECT_EQ(recusadas.load(), 3);
  EXPECT_EQ(sql("SELECT count(*) FROM notas_entrada WHERE chave = '" + chave(9) + "'"), "1");
}

TEST_F(ImportacaoXml, PreviaMostraOQueSeriaGravadoSemGravar) {
  produto("7891000000011", "Café");
  const std::string xml = nfe(chave(1), {ICMS00, ST});
  auto s = empresa();
  Json p = fiscal::previsualizar_xml(s, xml);
  EXPECT_EQ(contagem(), "0|0|0");
  EXPECT_EQ(p["numero"], "4321");
  EXPECT_EQ(p["valor_total"], 147.0);
  EXPECT_EQ(p["duplicada"], nullptr);
  EXPECT_EQ(p["fornecedor"].dump(), R"({"id":null,"nome":"Distribuidora Açaí Ltda","documento":"12345678000195","novo":true})");
  ASSERT_EQ(p["itens"].size(), 2u);
  EXPECT_EQ(p["itens"][0]["produto"], "Café");
  EXPECT_EQ(p["itens"][0]["valor_unitario"], 12.3456);
  EXPECT_EQ(p["itens"][1]["produto"], nullptr);
  EXPECT_EQ(p["itens"][1]["codigo_barras"], "7890000009999");

  const auto n = fiscal::importar_xml(s, xml);
  p = fiscal::previsualizar_xml(s, xml);
  EXPECT_EQ(p["duplicada"], "4321");
  EXPECT_EQ(p["fornecedor"]["id"], n.fornecedor->id());
  EXPECT_EQ(p["fornecedor"]["novo"], false);
}

}  // namespace
