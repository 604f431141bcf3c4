// As funções de cada área que devolvem as suas entradas do catálogo de cadastros (e as suas
// coleções filhas). Uma área nova declara aqui a sua função, define-a em
// core/services/<area>/cadastros_<area>.cpp e acrescenta a chamada em core/services/cadastros/cadastros.cpp.
#pragma once

#include <vector>

#include "core/services/cadastros/cadastro_service.hpp"

namespace quelta::cadastro {

// usuarios (banco da instalação) e grupos_permissao.
std::vector<Cadastro> cadastros_usuarios();
// categorias, servicos, compromissos, tarefas, contratos, tarefas_faturamento,
// formas_pagamento, condicoes_pagamento; e as coleções contratos.itens e
// tarefas_faturamento.itens.
std::vector<Cadastro> cadastros_base();
std::vector<Filho> filhos_base();
// tipos_ordem_servico (o tipo que a ordem de serviço exige).
std::vector<Cadastro> cadastros_documentos();
// terminais e operadoras_tef.
std::vector<Cadastro> cadastros_sistema();
// planos_conta, contas_caixa.
std::vector<Cadastro> cadastros_financeiro();
// contas_cobranca (o cedente dos boletos).
std::vector<Cadastro> cadastros_cobranca();

}  // namespace quelta::cadastro
