// Produtos, estoque e pessoas pela ponte: os nomes e argumentos das operações, as respostas com
// os resumos, as recusas dos serviços como `ok` false e a guarda pela chave de cada uma.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "api/vevazo_api.hpp"
#include "tests/api/apoio_acesso.hpp"

namespace {

using namespace quelta;
using api::VevazoApi;

// These tests drive products, stock and people through the API's single JSON entry point. Each one
// creates users, logs in and then calls operations by name, passing arguments either as a
// positional array or as an object with named keys. A refusal by a service comes back as `ok`
// false with an `erro` text, and a refusal by the guard also carries `sem_permissao`. The steps of
// a test share one database and one session, so counts and stock values checked late depend on
// every earlier step.
class PontoProdutosPessoas : public apoio_acesso::Instalacao {
 protected:
  Json chamar(const char* op, Json args) { return api.chamar(op, args); }
  VevazoApi api;
};

}  // namespace

TEST_F(PontoProdutosPessoas, ProdutosEEstoque) {
  // No group is linked to this user, yet the calls below pass the guard, so the test relies on a
  // user without a group being unrestricted.
  criar_usuario("Dono", "dono", "senha-dono");
  ASSERT_EQ(chamar("entrar", Json::array({"dono", "senha-dono"}))["ok"], true);

  // Price and code go in as typed text and come back normalized: "2,50" is read as 2.5 and "007"
  // is stored as "7".
  Json salvo = chamar("salvar_produto", Json::array({Json{{"codigo_barras", "789"}, {"descricao", "Água"},
                                                          {"preco", "2,50"}, {"codigo", "007"}}}));
  ASSERT_EQ(salvo["ok"], true) << salvo.dump();
  const int64_t id = salvo["produto"]["id"];
  EXPECT_EQ(salvo["produto"]["codigo"], "7");
  EXPECT_DOUBLE_EQ(salvo["produto"]["preco"].get<double>(), 2.5);
  // Same operation with its argument named `dados` and the price as a JSON number. It is refused
  // because barcode 789 already belongs to the product saved above.
  EXPECT_EQ(chamar("salvar_produto", Json{{"dados", Json{{"codigo_barras", "789"}, {"descricao", "X"}, {"preco", 1}}}}),
            Json({{"ok", false}, {"erro", "Já existe produto com o código 789."}}));

  // The entry takes the stock from 0 to 2.5 and the adjustment then sets it to 1, so the
  // adjustment is recorded as a movement of 1.5, the size of the difference without its sign.
  EXPECT_EQ(chamar("registrar_entrada", Json::array({id, "2,5"}))["ok"], true);
  EXPECT_EQ(chamar("ajustar_estoque", Json{{"produto_id", id}, {"novo_estoque", 1}, {"motivo", "contagem"}})["ok"], true);
  EXPECT_EQ(chamar("registrar_entrada", Json::array({id, "0"})),
            Json({{"ok", false}, {"erro", "Quantidade deve ser maior que zero."}}));
  // Only two movements exist because the refused zero entry left none. Index 0 is the adjustment,
  // so the newest comes first.
  Json movs = chamar("listar_movimentacoes", Json::object());
  ASSERT_EQ(movs["movimentacoes"].size(), 2u);
  EXPECT_EQ(movs["movimentacoes"][0]["tipo"], "Ajuste");
  EXPECT_EQ(movs["movimentacoes"][0]["motivo"], "contagem");
  EXPECT_DOUBLE_EQ(movs["movimentacoes"][0]["quantidade"].get<double>(), 1.5);

  // Abaixo do mínimo: o resumo dos produtos ativos com estoque menor que o mínimo.
  EXPECT_TRUE(chamar("produtos_abaixo_minimo", Json::array())["produtos"].empty());
  // Only the id and the changed field are sent, and the description checked below survives, so
  // saving with an id is a partial update. With stock 1 and minimum 1.5 the product now counts as
  // low.
  ASSERT_EQ(chamar("salvar_produto", Json::array({Json{{"id", id}, {"estoque_minimo", "1,5"}}}))["ok"], true);
  Json abaixo = chamar("produtos_abaixo_minimo", Json::array());
  ASSERT_EQ(abaixo["produtos"].size(), 1u) << abaixo.dump();
  EXPECT_EQ(abaixo["produtos"][0]["descricao"], "Água");
  EXPECT_DOUBLE_EQ(abaixo["produtos"][0]["estoque_minimo"].get<double>(), 1.5);
  EXPECT_EQ(abaixo["produtos"][0]["categoria"], "");
  // Vírgula antes do ponto não é a escrita brasileira: recusado com a mensagem do campo.
  EXPECT_EQ(chamar("salvar_produto", Json::array({Json{{"id", id}, {"preco", "1,234.5"}}})),
            Json({{"ok", false}, {"erro", "Preço de venda (R$) tem valor numérico inválido."}}));
  // A category id with no matching row is refused with the field's label in the message.
  EXPECT_EQ(chamar("salvar_produto", Json::array({Json{{"id", id}, {"categoria_id", 999}}})),
            Json({{"ok", false}, {"erro", "Categoria: o registro escolhido não existe."}}));

  // Stock is still 1 against a minimum of 1.5, so it is the inactive state alone that takes the
  // product off the low stock list.
  EXPECT_EQ(chamar("definir_ativo", Json::array({id, false}))["produto"]["ativo"], false);
  EXPECT_TRUE(chamar("produtos_abaixo_minimo", Json::array())["produtos"].empty());
  // The second argument says whether inactive products are included. With false the search finds
  // nothing, although the text matches the description.
  Json lista = chamar("listar_produtos", Json::array({"água", false}));
  EXPECT_TRUE(lista["produtos"].empty());
  // Uma página: as mesmas linhas da lista inteira, no mesmo lugar, e o total da lista.
  for (const char* d : {"Zazid", "arroz", "Ângela"})
    ASSERT_EQ(chamar("salvar_produto", Json::array({Json{{"codigo_barras", std::string("1") + d}, {"descricao", d},
                                                         {"preco", 1}}}))["ok"], true);
  const Json inteira = chamar("listar_produtos", Json::array({"", true}));
  const size_t n = inteira["produtos"].size();
  // Stops here if rows are missing, since positions 1 and 2 are read below. Four is Água plus the
  // three products just saved.
  ASSERT_GE(n, 4u);
  EXPECT_EQ(inteira["total"], n);
  // Keeps just this test's rows, by barcode prefix "1" or by description, so other products in the
  // list would not disturb the order check.
  std::string ordem;
  for (const Json& p : inteira["produtos"])
    if (p["codigo_barras"].get<std::string>().rfind("1", 0) == 0 || p["descricao"] == "Água") ordem += p["descricao"].get<std::string>() + ";";
  EXPECT_EQ(ordem, "Água;Ângela;arroz;Zazid;");  // ordem do pt-BR
  // Offset 1 and limit 2 must give rows 1 and 2 of the full list, while `total` still counts the
  // whole list and not the page.
  const Json pagina = chamar("listar_produtos", Json{{"limite", 2}, {"deslocamento", 1}});
  EXPECT_EQ(pagina["produtos"], Json({inteira["produtos"][1], inteira["produtos"][2]}));
  EXPECT_EQ(pagina["total"], n);
  EXPECT_EQ(chamar("listar_produtos", Json::array({"ANGELA", true, 1, 0}))["total"], 1);  // sem acento nem caixa
  // Page arguments out of range or of the wrong type are refused, not clamped: negative limit,
  // limit 5000, negative offset and a limit given as text.
  for (const Json& ruim : {Json::array({"", true, -1, 0}), Json::array({"", true, 5000, 0}),
                           Json::array({"", true, 10, -3}), Json::array({"", true, "dez", 0})})
    EXPECT_EQ(chamar("listar_produtos", ruim)["ok"], false) << ruim.dump();
  // The full record shows the stock left by the adjustment, and `origem` is 0 although it was
  // never sent.
  Json completo = chamar("obter_produto", Json::array({id}));
  EXPECT_EQ(completo["produto"]["origem"], 0);
  EXPECT_DOUBLE_EQ(completo["produto"]["estoque"].get<double>(), 1.0);
  Json esquema = chamar("esquema_produto", Json::array());
  EXPECT_EQ(esquema["campos"][0]["nome"], "codigo_barras");
  EXPECT_EQ(chamar("excluir_produto", Json::array({id}))["ok"], true);
  EXPECT_EQ(chamar("obter_produto", Json::array({id})), Json({{"ok", false}, {"erro", "Produto não encontrado."}}));
  // O histórico do produto excluído continua.
  EXPECT_EQ(chamar("listar_movimentacoes", Json::array({id}))["movimentacoes"].size(), 2u);
}

TEST_F(PontoProdutosPessoas, PessoasEAGuardaPorPapel) {
  // Ana's group holds just the suppliers key. She is set up now and logs in at the end, when there
  // is already a person to read.
  int64_t ana = criar_usuario("Ana", "ana", "senha-ana");
  vincular(ana, criar_grupo("Compras", "Fornecedores"));
  criar_usuario("Dono", "dono", "senha-dono");
  ASSERT_EQ(chamar("entrar", Json::array({"dono", "senha-dono"}))["ok"], true);
  Json salvo = chamar("salvar_pessoa", Json::array({Json{{"nome_razao_social", "Zazid"}, {"e_fornecedor", true},
                                                         {"cpf_cnpj", "123.456.789-09"},
                                                         {"telefones", Json::array({Json{{"numero", "9999"}}})}}}));
  ASSERT_EQ(salvo["ok"], true) << salvo.dump();
  // The summary exposes a single `telefone`, taken here from the one entry of the `telefones`
  // list.
  EXPECT_EQ(salvo["pessoa"]["telefone"], "9999");
  const int64_t id = salvo["pessoa"]["id"];
  // The same CPF without punctuation still collides, so the comparison ignores the mask. The
  // message names the role and name of the person who already holds it.
  EXPECT_EQ(chamar("salvar_pessoa", Json::array({Json{{"nome_razao_social", "Outro"}, {"cpf_cnpj", "12345678909"}}})),
            Json({{"ok", false}, {"erro", "CPF/CNPJ já cadastrado como Fornecedor (\u201CZazid\u201D)."}}));
  EXPECT_FALSE(salvo.contains("aviso"));
  // Dígitos verificadores errados: grava e avisa. O CNPJ alfanumérico vai em maiúsculas.
  struct Caso {
    const char* documento;
    const char* gravado;
    const char* aviso;  // nullptr: sem aviso
  } casos[] = {
      {"123.456.789-00", "12345678900", "CPF com dígitos verificadores inválidos; confira o número."},
      {"11.222.333/0001-80", "11222333000180", "CNPJ com dígitos verificadores inválidos; confira o número."},
      {"12.abc.345/01de-35", "12ABC34501DE35", nullptr},
      {"12.ABC.345/01DE-34", "12ABC34501DE34", "CNPJ com dígitos verificadores inválidos; confira o número."},
  };
  // The document doubles as the name. The stored values all differ from each other and from
  // Zazid's, so no case trips the duplicate check.
  for (const Caso& c : casos) {
    Json r = chamar("salvar_pessoa", Json::array({Json{{"nome_razao_social", c.documento}, {"cpf_cnpj", c.documento}}}));
    ASSERT_EQ(r["ok"], true) << r.dump();
    EXPECT_EQ(r["pessoa"]["cpf_cnpj"], c.gravado);
    if (c.aviso) EXPECT_EQ(r["aviso"], c.aviso) << c.documento;
    else EXPECT_FALSE(r.contains("aviso")) << c.documento;
  }
  // The search accepts the masked document. One match is expected because the people saved in the
  // loop were not marked as suppliers.
  EXPECT_EQ(chamar("listar_pessoas", Json::array({"fornecedor", "123.456.789-09"}))["pessoas"].size(), 1u);
  // An unknown role is refused with `sem_permissao` even for this unrestricted user.
  EXPECT_EQ(chamar("listar_pessoas", Json::array({"gerente"})), Json({{"ok", false}, {"erro", "Papel desconhecido: gerente"}, {"sem_permissao", true}}));
  EXPECT_EQ(chamar("obter_pessoa", Json::array({id}))["pessoa"]["e_fornecedor"], true);
  EXPECT_EQ(chamar("definir_ativo_pessoa", Json::array({id, false}))["pessoa"]["ativo"], false);

  // Quem só tem o papel de fornecedores lista fornecedores, mas ler e gravar pedem clientes.
  ASSERT_EQ(chamar("entrar", Json::array({"ana", "senha-ana"}))["ok"], true);
  EXPECT_EQ(chamar("listar_pessoas", Json::array({"fornecedor"}))["ok"], true);
  EXPECT_EQ(chamar("listar_pessoas", Json::array())["sem_permissao"], true);
  EXPECT_EQ(chamar("obter_pessoa", Json::array({id}))["sem_permissao"], true);
  EXPECT_EQ(chamar("excluir_pessoa", Json::array({id}))["sem_permissao"], true);
  // The empty product would be incomplete, but the reply is about permission, so the guard answers
  // before the data is validated.
  EXPECT_EQ(chamar("salvar_produto", Json::array({Json::object()}))["sem_permissao"], true);
}
