// Verificação de partida de DOCUMENTOS: o catálogo real passa; cada tipo de defeito é achado.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <nlohmann/json.hpp>

#include "core/services/documentos/documento_service.hpp"

using namespace quelta;
using namespace quelta::documento_service;

namespace {

// Tests the consistency check of the document catalogue and the schema built for the page. The
// real catalogue must give no findings, while damaged copies of the pedidos entry must give one
// that names the damage. The defect test keeps one good copy, breaks a fresh list per case and
// searches the findings for a fragment of text. Findings are joined here into one string, one per
// line, so an empty list becomes an empty string and a failed expectation prints them in full.
std::string juntar(const std::vector<std::string>& v) {
  std::string s;
  for (const auto& x : v) s += x + "\n";
  return s;
}

}  // namespace

TEST(VerificacaoDeDocumentos, CatalogoRealPassa) {
  EXPECT_EQ(juntar(verificar_documentos(documentos())), "");
  for (const char* chave : {"pedidos", "orcamentos", "ordens_servico", "ordens_faturamento"})
    EXPECT_EQ(obter_documento(chave).chave, chave);
  // A key absent from the catalogue must throw, so a mistyped key cannot pass as an entry.
  EXPECT_THROW(obter_documento("notas"), DocumentoInvalidoError);
}

TEST(VerificacaoDeDocumentos, AchaCadaDefeito) {
  const Documento bom = obter_documento("pedidos");
  // Returns a reference into the given document, so assigning through it changes the list under
  // test; without the explicit return type the lambda would return a copy and the damage would be
  // lost. An unknown name throws, so a field renamed in the catalogue fails the test.
  auto campo = [](Documento& d, const char* nome) -> Campo& {
    for (Campo& c : d.campos)
      if (c.nome == nome) return c;
    throw std::logic_error(nome);
  };
  struct Caso {
    const char* trecho;
    // Takes the whole list because the repeated key case adds a second entry; the other cases
    // change only l[0].
    std::function<void(std::vector<Documento>&)> estragar;
  } casos[] = {
      {"chave repetida", [](auto& l) { l.push_back(l[0]); }},
      {"tabela inexistente", [](auto& l) { l[0].modelo = "pedidoz"; }},
      {"não tem permissão", [](auto& l) { l[0].chave = "rascunhos"; }},
      {"coluna inexistente", [](auto& l) { l[0].campos.push_back({.nome = "placa", .rotulo = "Placa"}); }},
      {"tipo desconhecido", [&](auto& l) { campo(l[0], "observacao").tipo = "memo"; }},
      {"referência desconhecida", [&](auto& l) { campo(l[0], "cliente_id").referencia = "pessoas:astronauta"; }},
      {"status deve ser somente leitura", [&](auto& l) { campo(l[0], "status").somente_leitura = false; }},
      {"total deve ser somente leitura", [&](auto& l) { campo(l[0], "total").somente_leitura = false; }},
      {"numero deve ser somente leitura", [&](auto& l) { campo(l[0], "numero").somente_leitura = false; }},
      {"status inicial da coluna fora das opções", [&](auto& l) { campo(l[0], "status").opcoes.erase(campo(l[0], "status").opcoes.begin()); }},
      {"status de destino desconhecido", [](auto& l) { l[0].acoes[0].status_destino = "Convertida"; }},
      {"status de origem desconhecido", [](auto& l) { l[0].acoes[2].de.push_back("Fechado"); }},
      {"efeito sem gancho", [](auto& l) { l[0].acoes[0].efeito = "instrucao_banco"; }},
      {"ação converter: chave repetida", [](auto& l) { l[0].acoes.push_back(l[0].acoes[0]); }},
      {"campo de status inexistente", [](auto& l) { l[0].acoes[1].campo_status = "situacao"; }},
      {"não aponta para pedidos", [](auto& l) { l[0].fk_item = "produto_id"; }},
      {"campo_item_chave fora da grade", [](auto& l) { l[0].campo_item_chave = "codigo_barras"; }},
      {"coluna da grade sem campo", [](auto& l) { l[0].colunas_item.push_back("observacao"); }},
      {"coluna da lista sem campo", [](auto& l) { l[0].colunas.push_back("venda_id"); }},
      {"campo de busca sem coluna de texto", [](auto& l) { l[0].campos_busca.push_back("total"); }},
      {"campo_numero sem coluna inteira", [](auto& l) { l[0].campo_numero = "cliente_nome"; }},
      {"item_quantidade sem coluna", [](auto& l) { l[0].totais->item_quantidade = "qtd"; }},
      {"doc_total sem coluna", [](auto& l) { l[0].totais->doc_total = "valor_total"; }},
      {"efeito de estoque num tipo sem itens",
       [](auto& l) {
         // Item table, foreign key, fields, totals and grid columns are cleared together, leaving
         // a type without items, before its first action asks for a stock output.
         l[0].modelo_item.clear(); l[0].fk_item.clear(); l[0].campos_item.clear(); l[0].totais.reset();
         l[0].colunas_item.clear(); l[0].acoes[0].efeito = "estoque_saida";
       }},
  };
  for (const Caso& c : casos) {
    std::vector<Documento> lista = {bom};
    c.estragar(lista);
    const std::string achados = juntar(verificar_documentos(lista));
    // Only the fragment is required, so further findings caused by the same damage do not fail the
    // case.
    EXPECT_NE(achados.find(c.trecho), std::string::npos) << c.trecho << "\nachados:\n" << achados;
  }
}

TEST(VerificacaoDeDocumentos, EsquemaParaAPagina) {
  const Json e = esquema_json(obter_documento("orcamentos"));
  EXPECT_EQ(e["titulo"], "Orçamentos");
  EXPECT_EQ(e["campo_status"], "status");
  EXPECT_EQ(e["tem_itens"], true);
  EXPECT_EQ(e["colunas_item"].back(), "total");
  // Destino e efeito ficam no servidor; a página recebe o que precisa para os botões.
  const Json& cancelar = e["acoes"].back();
  // The whole object is compared, so an extra key such as the destination status would fail. The
  // empty "de" list means cancelar requires no particular source status.
  EXPECT_EQ(cancelar, (Json{{"chave", "cancelar"}, {"rotulo", "Cancelar"}, {"de", Json::array()},
                            {"confirmar", "Cancelar este orçamento?"}}));
  EXPECT_EQ(esquema_json(obter_documento("ordens_servico"))["campo_status"], "situacao");
  EXPECT_EQ(esquema_json(obter_documento("ordens_faturamento"))["campo_rotulo"], "competencia");
}
