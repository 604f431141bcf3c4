// Layouts do papel da impressora térmica: o cupom não fiscal de uma venda, o comprovante de
// pedido (DAV) e a página de teste, como texto com as tags que a biblioteca da impressora traduz
// nos comandos do modelo configurado. Funções puras: nada de banco, porta ou biblioteca.
//
//   Json venda = {{"numero", 57}, {"tipo", "Venda"}, {"total", "30.00"}, {"itens", ...}};
//   std::string texto = impressao::montar_cupom(venda, empresa, {{"colunas", 42}});
//
// Larguras contadas em pontos de código (acentos e "…" ocupam uma coluna, como no papel).
// Dinheiro aceito como texto ("1234.5") ou número JSON; sai com 2 casas HALF_EVEN.
#pragma once

#include <string>
#include <string_view>

#include "core/comum/valor.hpp"

namespace quelta::impressao {

inline constexpr int COLUNAS_PADRAO = 48;
// Tags da biblioteca da impressora usadas aqui.
inline constexpr std::string_view CENTRO = "</ce>";
inline constexpr std::string_view LINHA_SIMPLES = "</linha_simples>";
inline constexpr std::string_view QUEBRA = "\r\n";

// Linha de duas colunas de largura w: o texto da direita encostado na margem, o da esquerda
// cortado com "…" quando não cabe, deixando ao menos um espaço entre os dois. Nunca passa de w.
std::string duas_colunas(int w, std::string_view esquerda, std::string_view direita);
// "1.234,56": 2 casas HALF_EVEN.
std::string dinheiro(const Json& valor);
// O instante (segundos desde 1970, UTC) na hora do relógio da loja: "AAAA-MM-DD HH:MM:SS".
std::string hora_local(int64_t segundos_utc);
// Quantidade inteira sem casas ("3"); qualquer outra com três casas e vírgula ("1,500").
std::string quantidade(const Json& valor);

// Cupom da venda (também devolução e troca). venda: numero, tipo, data, operador, cliente,
// cpf_cnpj, sub_total, desconto, total, forma_pagamento, pagamentos [{forma, valor}], troco,
// pontos, promocoes [texto], chave_nfce, itens [{descricao, quantidade, preco_unitario,
// desconto, total}]; empresa: nome, documento, endereco, telefone; configuracao: colunas,
// cabecalho, rodape. Datas: "AAAA-MM-DD HH:MM..." já na hora local; sem data, a hora atual.
std::string montar_cupom(const Json& venda, const Json& empresa, const Json& configuracao);
// Comprovante de pedido: as chaves da venda sem pagamentos, o vendedor em `operador` e mais
// data_validade. Sem pagamento nem troco: nada foi cobrado.
std::string montar_pedido(const Json& pedido, const Json& empresa, const Json& configuracao);
// Página de teste da largura w com o rótulo do modelo e a porta.
std::string montar_teste(int colunas, std::string_view modelo, std::string_view porta);

}  // namespace quelta::impressao
