// Funções de cada área que devolvem as suas tabelas. Uma área nova declara aqui a sua função,
// define-a em core/models/<area>.cpp e acrescenta a chamada em core/models/catalogo.cpp.
#pragma once

#include <vector>

#include "core/models/catalogo.hpp"

namespace quelta::modelos {

// empresas_instaladas, usuarios (banco da instalação) e empresas (banco da empresa).
std::vector<Tabela> tabelas_sistema();
// categorias, produtos.
std::vector<Tabela> tabelas_produtos();
// grupos_permissao, permissoes_usuario_empresa (banco da empresa).
std::vector<Tabela> tabelas_usuarios_acesso();
// servicos, compromissos, tarefas, contratos e itens, tarefas de faturamento e itens,
// meios_pagamento, condicoes_pagamento.
std::vector<Tabela> tabelas_cadastros_base();
// pessoas, pessoa_enderecos, pessoa_telefones, pessoa_emails.
std::vector<Tabela> tabelas_pessoas();
// movimentacoes_estoque.
std::vector<Tabela> tabelas_estoque();
// Linhas únicas de configuração: aparência, e-mail, PIX, agendamento de backup, impressora,
// sincronização.
std::vector<Tabela> tabelas_configuracoes();
// historicos_backup.
std::vector<Tabela> tabelas_backup();
// pedidos, orcamentos, ordens_servico, ordens_faturamento (com itens), tipos_ordem_servico, vendas.
std::vector<Tabela> tabelas_documentos_comerciais();
// terminais, operadoras_tef, transacoes_tef, registros_auditoria, alertas_sistema, caixa_sessoes, movimentos_caixa.
std::vector<Tabela> tabelas_monitoramento();
// planos_conta, contas_caixa, titulos_financeiros, parcelas_financeiras, liquidacoes_parcela.
std::vector<Tabela> tabelas_financeiro();
// notas_entrada, notas_saida (com itens), nfse_documentos, cte_documentos, manifestacoes.
std::vector<Tabela> tabelas_fiscal_notas();
// mensagens_recebidas (avisos do Portal).
std::vector<Tabela> tabelas_mensagens();
// notas_entrada, notas_saida (com itens), nfse_documentos, cte_documentos, manifestacoes.
std::vector<Tabela> tabelas_fiscal_notas();
// contas_cobranca, remessas_boleto, boletos, instrucoes_boleto, credenciais_api_banco.
std::vector<Tabela> tabelas_cobranca();
// cfops, tabela_ibpt.
std::vector<Tabela> tabelas_fiscal_tabelas();

}  // namespace quelta::modelos
