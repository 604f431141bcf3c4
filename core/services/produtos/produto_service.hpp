// Cadastro de produtos: as regras que o motor genérico não tem (GTIN único, código interno
// numérico sem zeros à esquerda, preço acima de zero, embalagem com fator de conversão) e as
// buscas do leitor de código de barras que o ponto de venda usa. O formulário continua descrito
// por Campos, como todo cadastro.
//
//   auto p = produto_service::salvar(s, Json{{"codigo_barras", "789"}, {"descricao", "Leite"},
//                                            {"preco", "5,49"}});
//   auto lido = produto_service::buscar_produto(s, "00053");   // pelo código interno 53
//
// Funções sobre a sessão dada (uma thread por vez); cada operação que grava faz o seu commit ou
// não grava nada. CAMPOS e COLUNAS são constantes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "core/comum/erros.hpp"
#include "core/database/registro.hpp"
#include "core/services/cadastros/campo.hpp"

namespace quelta::database {
class Sessao;
}

namespace quelta {

// Recusa do cadastro de produtos; o texto é a frase mostrada ao usuário.
class ProdutoInvalidoError : public ValorInvalidoError {
 public:
  using ValorInvalidoError::ValorInvalidoError;
};

}  // namespace quelta

namespace quelta::produto_service {

using database::Registro;
using database::Sessao;

// O formulário do produto, na ordem dos campos, e as colunas da lista.
extern const std::vector<Campo> CAMPOS;
// Colunas da lista como a página as desenha: nome, rótulo do cabeçalho e tipo da célula (o
// estoque não é campo do formulário, então só aqui se diz como mostrá-lo).
struct ColunaLista {
  std::string nome, rotulo, tipo;
};
extern const std::vector<ColunaLista> COLUNAS_LISTA;
// Os nomes de COLUNAS_LISTA, na mesma ordem.
extern const std::vector<std::string> COLUNAS;

// Produto com a sua categoria (quando tem uma que existe).
struct ProdutoCompleto {
  Registro produto;
  std::optional<Registro> categoria;
};

// Código interno sem zeros à esquerda ("00012" -> "12"), ou vazio quando nada foi informado;
// outro caractere que não dígito falha com "Código interno deve conter apenas números.".
std::optional<std::string> normalizar_codigo_interno(const Json& valor);

// Todos os produtos por descrição, com as categorias; o filtro procura, sem caixa, na descrição,
// no código de barras, na referência e na marca.
std::vector<ProdutoCompleto> listar(Sessao& s, std::string_view filtro = "",
                                    bool incluir_inativos = true);
// Os resumos (resumo_json) das mesmas linhas de listar, na mesma ordem, lidos só com as colunas
// que o resumo usa, já como texto de uma lista JSON: é o que a lista da página recebe, e com
// dezenas de milhares de produtos montar a árvore JSON custava mais que a consulta.
// Maior página que a lista pede de uma vez.
inline constexpr int64_t LIMITE_PAGINA = 1000;
// Com `limite` > 0, só a página de `limite` linhas a partir de `deslocamento` (a tela desenha uma
// página por vez); `total` recebe quantas linhas a lista inteira tem.
std::string listar_resumos_texto(Sessao& s, std::string_view filtro = "", bool incluir_inativos = true,
                                 int64_t limite = 0, int64_t deslocamento = 0, int64_t* total = nullptr);
ProdutoCompleto obter(Sessao& s, int64_t produto_id);
// Cria (dados sem id) ou atualiza só os campos presentes; nunca grava o estoque.
ProdutoCompleto salvar(Sessao& s, const Json& dados);
ProdutoCompleto definir_ativo(Sessao& s, int64_t produto_id, bool ativo);
// Remove o produto; as movimentações e os itens que o citam ficam como estão.
void excluir(Sessao& s, int64_t produto_id);

// O produto ativo lido pelo leitor ou digitado: código de barras, depois GTIN da embalagem com
// conversão ligada (o de menor id quando vários o têm), depois, para só dígitos, o código
// interno sem zeros à esquerda. Vazio quando nada casa.
std::optional<Registro> buscar_produto(Sessao& s, std::string_view codigo_barras);
// Produtos ativos cuja descrição contém o termo (sem caixa), por descrição, no máximo `limite`.
std::vector<Registro> buscar_por_descricao(Sessao& s, std::string_view termo, int64_t limite = 20);
// A quantidade na unidade de venda: lida pelo GTIN da embalagem, multiplicada (ou dividida) pelo
// fator; qualquer outro código deixa a quantidade como está. Sem arredondamento.
Decimal quantidade_convertida(const Registro& produto, std::string_view codigo_lido,
                              const Decimal& quantidade);

// Mapas para a página: o resumo da lista e o produto completo (resumo + todos os CAMPOS).
Json resumo_json(const ProdutoCompleto& p);
Json completo_json(const ProdutoCompleto& p);
// {campos, colunas} do formulário.
Json esquema_json();

}  // namespace quelta::produto_service
