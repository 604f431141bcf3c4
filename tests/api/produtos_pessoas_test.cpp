// Produtos, estoque e pessoas pela ponte: os nomes e argumentos das operações, as respostas com
// os resumos, as recusas dos serviços como `ok` false e a guarda pela chave de cada uma.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "api/vevazo_api.hpp"
#include "tests/api/apoio_acesso.hpp"

namespace {

using namespace quelta;
using api::VevazoApi;

class PontoProdutosPessoas : public apoio_acesso::Instalacao {
 protected:
  Json chamar(const char* op, Json args) { return api.chamar(op, args); }
  VevazoApi api;
};

}  // namespace

TEST_F(PontoProdutosPessoas, ProdutosEEstoque) {
  criar_usuario("Dono", "dono", "senha-dono");
  ASSERT_EQ(chamar("entrar", Json::array({"dono", "senha-dono"}))["ok"], true);

  Json salvo = chamar("salvar_produto", Json::array({Json{{"codigo_barras", "789"}, {"descricao", "Água"},
                                                          {"preco", "2,50"}, {"codigo", "007"}}}));
  ASSERT_EQ(salvo["ok"], true) << salvo.dump();
  const int64_t id = salvo["produto"]["id"];
  EXPECT_EQ(salvo["produto"]["codigo"], "7");
  EXPECT_DOUBLE_EQ(salvo["produto"]["preco"].get<double>(), 2.5);
  EXPECT_EQ(chamar("salvar_produto", Json{{"dados", Json{{"codigo_barras", "789"}, {"descricao", "X"}, {"preco", 1}}}}),
            Json({{"ok", false}, {"erro", "Já existe produto com o código 789."}}));

  EXPECT_EQ(chamar("registrar_entrada", Json::array({id, "2,5"}))["ok"], true);
  EXPECT_EQ(chamar("ajustar_estoque", Json{{"produto_id", id}, {"novo_estoque", 1}, {"motivo", "contagem"}})["ok"], true);
  EXPECT_EQ(chamar("registrar_entrada", Json::array({id, "0"})),
            Json({{"ok", false}, {"erro", "Quantidade deve ser maior que zero."}}));
  Json movs = chamar("listar_movimentacoes", Json::object());
  ASSERT_EQ(movs["movimentacoes"].size(), 2u);
  EXPECT_EQ(movs["movimentacoes"][0]["tipo"], "Ajuste");
  EXPECT_EQ(movs["movimentacoes"][0]["motivo"], "contagem");
  EXPECT_DOUBLE_EQ(movs["movimentacoes"][0]["quantidade"].get<double>(), 1.5);

  EXPECT_EQ(chamar("definir_ativo", Json::array({id, false}))["produto"]["ativo"], false);
  Json lista = chamar("listar_produtos", Json::array({"água", false}));
  EXPECT_TRUE(lista["produtos"].empty());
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
  int64_t ana = criar_usuario("Ana", "ana", "senha-ana");
  vincular(ana, criar_grupo("Compras", "Fornecedores"));
  criar_usuario("Dono", "dono", "senha-dono");
  ASSERT_EQ(chamar("entrar", Json::array({"dono", "senha-dono"}))["ok"], true);
  Json salvo = chamar("salvar_pessoa", Json::array({Json{{"nome_razao_social", "Zazid"}, {"e_fornecedor", true},
                                                         {"cpf_cnpj", "123.456.789-09"},
                                                         {"telefones", Json::array({Json{{"numero", "9999"}}})}}}));
  ASSERT_EQ(salvo["ok"], true) << salvo.dump();
  EXPECT_EQ(salvo["pessoa"]["telefone"], "9999");
  const int64_t id = salvo["pessoa"]["id"];
  EXPECT_EQ(chamar("salvar_pessoa", Json::array({Json{{"nome_razao_social", "Outro"}, {"cpf_cnpj", "12345678909"}}})),
            Json({{"ok", false}, {"erro", "CPF/CNPJ já cadastrado como Fornecedor (\u201CZazid\u201D)."}}));
  EXPECT_EQ(chamar("listar_pessoas", Json::array({"fornecedor", "123.456.789-09"}))["pessoas"].size(), 1u);
  EXPECT_EQ(chamar("listar_pessoas", Json::array({"gerente"})), Json({{"ok", false}, {"erro", "Papel desconhecido: gerente"}, {"sem_permissao", true}}));
  EXPECT_EQ(chamar("obter_pessoa", Json::array({id}))["pessoa"]["e_fornecedor"], true);
  EXPECT_EQ(chamar("definir_ativo_pessoa", Json::array({id, false}))["pessoa"]["ativo"], false);

  // Quem só tem o papel de fornecedores lista fornecedores, mas ler e gravar pedem clientes.
  ASSERT_EQ(chamar("entrar", Json::array({"ana", "senha-ana"}))["ok"], true);
  EXPECT_EQ(chamar("listar_pessoas", Json::array({"fornecedor"}))["ok"], true);
  EXPECT_EQ(chamar("listar_pessoas", Json::array())["sem_permissao"], true);
  EXPECT_EQ(chamar("obter_pessoa", Json::array({id}))["sem_permissao"], true);
  EXPECT_EQ(chamar("excluir_pessoa", Json::array({id}))["sem_permissao"], true);
  EXPECT_EQ(chamar("salvar_produto", Json::array({Json::object()}))["sem_permissao"], true);
}
