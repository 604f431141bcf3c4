// Movimentações de estoque: entrada, ajuste de inventário, histórico e produtos abaixo do
// mínimo. O estoque do produto é a mesma coluna que o programa de ponto de venda baixa ao
// vender, ao mesmo tempo e no mesmo arquivo; por isso toda mudança aqui lê e grava o estoque
// dentro de uma transação BEGIN IMMEDIATE, em decimal exato, e deixa uma movimentação com a
// quantidade e o estoque depois dela.
//
//   estoque_service::registrar_entrada(s, 7, Json("2,5"), "Compra");
//   estoque_service::ajustar(s, 7, Json(10));            // "Ajuste de inventario"
//
// Funções sobre a sessão dada (uma thread por vez); cada operação faz o seu commit ou não grava
// nada.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "core/comum/erros.hpp"
#include "core/database/registro.hpp"

namespace quelta::database {
class Sessao;
}

namespace quelta {

// Recusa de uma movimentação de estoque; o texto é a frase mostrada ao usuário.
class EstoqueInvalidoError : public ValorInvalidoError {
 public:
  using ValorInvalidoError::ValorInvalidoError;
};

}  // namespace quelta

namespace quelta::estoque_service {

using database::Registro;
using database::Sessao;

// Movimentação com o seu produto (vazio quando o produto já foi excluído).
struct MovimentacaoListada {
  Registro movimentacao;
  std::optional<Registro> produto;
};

// Soma a quantidade (> 0, vírgula vale ponto) ao estoque, controle ou não o produto o estoque,
// e grava a movimentação "Entrada". Devolve a movimentação.
Registro registrar_entrada(Sessao& s, int64_t produto_id, const Json& quantidade,
                           std::string_view motivo = "");
// Põe o estoque no valor dado (negativo e zero valem) e grava o "Ajuste" com o tamanho da
// diferença. Devolve a movimentação.
Registro ajustar(Sessao& s, int64_t produto_id, const Json& novo_estoque, std::string_view motivo = "");
// As movimentações mais novas primeiro (por id), no máximo `limite`; só as do produto quando o
// id dado não é vazio nem 0.
std::vector<MovimentacaoListada> listar_movimentacoes(Sessao& s, std::optional<int64_t> produto_id,
                                                      int64_t limite = 200);
// Produtos ativos com mínimo acima de zero e estoque abaixo dele, por descrição.
std::vector<Registro> produtos_abaixo_minimo(Sessao& s);

// Para os efeitos de estoque de outros serviços (ações de documentos), dentro da transação de
// escrita de quem chama e sem commit: soma `quantidade` ("Entrada") ou subtrai ("Saida") do
// estoque do produto e acrescenta a movimentação. O estoque é relido do arquivo aqui, também
// quando a sessão já guardava o produto (a cópia passa a mostrar o estoque atual).
Registro movimentar(Sessao& s, int64_t produto_id, std::string_view tipo, const Decimal& quantidade,
                    std::string_view motivo);

// Movimentação para a página: id, data, produto (descrição), tipo, quantidade, estoque_apos,
// motivo.
Json movimentacao_json(const MovimentacaoListada& m);

}  // namespace quelta::estoque_service
