// Documentos pela ponte: nomes, argumentos e chaves das respostas do motor, a guarda por
// "documento:{chave}" (o esquema só pede login), as recusas como `ok` false, o cálculo dos totais
// sem gravar, a busca de produto da grade e a lista das vendas.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "api/vevazo_api.hpp"
#include "tests/api/apoio_acesso.hpp"

namespace {

using namespace quelta;
using api::VevazoApi;

// Sends operation names with JSON arguments to VevazoApi through chamar and compares the JSON
// answers. One test carries a single order from preview to deletion, so its calls depend on each
// other: the id returned by the save feeds the conversion, the refused deletion, the reopening and
// the final deletion. The other saves three products and looks them up by barcode, internal code
// and description. Both must log in first, and that login holds for the later calls on the same
// api.
class PonteDocumentos : public apoio_acesso::Instalacao {
 protected:
  Json chamar(const char* op, Json args) { return api.chamar(op, args); }
  VevazoApi api;
};

// Quantity and price go as text, with a decimal comma where needed, so the tests also cover the
// parsing of numbers on the other side of the bridge.
Json item(const char* descricao, const char* qtd, const char* preco) {
  return Json{{"descricao", descricao}, {"quantidade", qtd}, {"preco_unitario", preco}};
}

}  // namespace

TEST_F(PonteDocumentos, PedidoDoComecoAoFimEAGuarda) {
  vincular(criar_usuario("Ana", "ana", "senha-ana"), criar_grupo("Balcão", "Pedidos"));
  ASSERT_EQ(chamar("esquema_documento", Json::array({"pedidos"}))["requer_login"], true);
  ASSERT_EQ(chamar("entrar", Json::array({"ana", "senha-ana"}))["ok"], true);

  // Ana's group holds only Pedidos, yet the schema of orcamentos opens for her; listing the same
  // documents below is denied.
  const Json esquema = chamar("esquema_documento", Json::array({"orcamentos"}));
  EXPECT_EQ(esquema["ok"], true);
  for (const char* chave : {"titulo", "singular", "campo_rotulo", "campo_status", "tem_itens", "campos",
                            "campos_item", "colunas", "colunas_item", "acoes"})
    EXPECT_TRUE(esquema.contains(chave)) << chave;
  EXPECT_EQ(chamar("listar_documentos", Json::array({"orcamentos"}))["sem_permissao"], true);
  // The parentheses around the Json literal are required: the preprocessor would otherwise split
  // the macro arguments at the commas inside the braces.
  EXPECT_EQ(chamar("esquema_documento", Json::array({"notas"})),
            (Json{{"ok", false}, {"erro", "Documento desconhecido: notas"}}));

  // 1.5 x 3.33 = 4.995, so the expected 5.0 also proves that the total is rounded to cents.
  const Json previa = chamar("calcular_documento", Json::array({"pedidos", Json{{"itens", {item("Cabo", "1,5", "3,33")}}}}));
  EXPECT_EQ(previa["registro"]["total"], 5.0) << previa.dump();
  EXPECT_EQ(chamar("listar_documentos", Json::array({"pedidos"}))["registros"].size(), 0u);  // nada gravado

  const Json salvo = chamar("salvar_documento", Json{{"chave", "pedidos"},
                                                     {"dados", Json{{"cliente_nome", "Bruna"},
                                                                    {"itens", {item("Cabo", "2", "9,90"), item("Plug", "1", "3")}}}}});
  // Stops here on a refusal, because reading a missing key from a const Json, as the lines below
  // would do, is undefined. The total is 2 x 9.90 = 19.80 plus 1 x 3 = 22.80.
  ASSERT_EQ(salvo["ok"], true) << salvo.dump();
  const Json& r = salvo["registro"];
  EXPECT_EQ(r["numero"], 1);
  EXPECT_EQ(r["status"], "Aberto");
  EXPECT_EQ(r["total"], 22.8);
  EXPECT_EQ(r["itens"][0]["total"], 19.8);
  const int64_t id = r["id"];

  const Json convertido = chamar("executar_acao_documento", Json::array({"pedidos", id, "converter"}));
  EXPECT_EQ(convertido["registro"]["status"], "Convertido");
  EXPECT_FALSE(convertido.contains("detalhe"));
  // Comparing the whole object also fails on an extra key. The second conversion is refused
  // because the first one already changed the status.
  EXPECT_EQ(chamar("executar_acao_documento", Json::array({"pedidos", id, "converter"})),
            (Json{{"ok", false}, {"erro", "Ação 'Converter' não é permitida com o status atual (Convertido)."}}));
  EXPECT_EQ(chamar("excluir_documento", Json::array({"pedidos", id}))["erro"],
            "Documento convertido não pode ser excluído — cancele-o.");
  // Reopening has to come before the deletion below: the same excluir_documento call was refused
  // while the order was converted.
  EXPECT_EQ(chamar("executar_acao_documento", Json::array({"pedidos", id, "reabrir"}))["registro"]["status"], "Aberto");
  EXPECT_EQ(chamar("obter_documento", Json::array({"pedidos", id}))["registro"]["itens"].size(), 2u);
  EXPECT_EQ(chamar("listar_documentos", Json::array({"pedidos", "brun"}))["registros"].size(), 1u);
  EXPECT_EQ(chamar("excluir_documento", Json::array({"pedidos", id})), (Json{{"ok", true}}));
  EXPECT_EQ(chamar("obter_documento", Json::array({"pedidos", id}))["erro"], "Documento não encontrado.");
  EXPECT_EQ(chamar("listar_vendas", Json::array({0})), (Json{{"ok", true}, {"vendas", Json::array()}}));
}

TEST_F(PonteDocumentos, BuscaDeProdutoDaGrade) {
  criar_usuario("Dono", "dono", "senha-dono");
  ASSERT_EQ(chamar("entrar", Json::array({"dono", "senha-dono"}))["ok"], true);
  for (auto [gtin, desc, codigo] : {std::tuple{"7891000100103", "Granola tradicional", "12"},
                                    std::tuple{"7891000100200", "Granola sem açúcar", "13"},
                                    std::tuple{"7891000100300", "Café 500g", "14"}})
    ASSERT_EQ(chamar("salvar_produto", Json::array({Json{{"codigo_barras", gtin}, {"descricao", desc},
                                                          {"preco", "4,99"}, {"codigo", codigo}}}))["ok"], true);
  // Joins the descriptions in the order received, so one string comparison checks which products
  // came, how many and in what order.
  auto descricoes = [&](const char* termo) {
    std::string s;
    // Kept in a variable because a range-for over chamar(...)["produtos"] would iterate inside a
    // temporary that is already destroyed.
    const Json r = chamar("buscar_produtos_documento", Json::array({termo}));
    for (const Json& p : r["produtos"])
      s += p["descricao"].get<std::string>() + ";";
    return s;
  };
  EXPECT_EQ(descricoes("7891000100300"), "Café 500g;");
  EXPECT_EQ(descricoes("0013"), "Granola sem açúcar;");  // código interno sem os zeros
  // The products were saved in the opposite order, with codes 12 and 13, so this result proves
  // ordering by description as well as a search that ignores case.
  EXPECT_EQ(descricoes("GRANOLA"), "Granola sem açúcar;Granola tradicional;");
  EXPECT_EQ(descricoes("sabão"), "");
  const Json p = chamar("buscar_produtos_documento", Json::array({"café"}))["produtos"][0];
  EXPECT_EQ(p["preco"], 4.99);
  // No unit was sent when the product was saved, so UN is the default.
  EXPECT_EQ(p["unidade"], "UN");
}
