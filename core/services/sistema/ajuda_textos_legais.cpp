// Os dois textos legais do menu Ajuda, como dados: texto puro com quebras de linha.
#include "core/services/sistema/ajuda_service.hpp"

#include <nlohmann/json.hpp>

namespace quelta::ajuda {

// Hands out a reference to one constant object, so calls after the first neither rebuild nor copy
// the long text. The topic "termos" in the help catalog only summarizes it and must be kept in
// agreement by hand.
const TextoLegal& termos_de_uso() {
  // Built on the first call; the language makes concurrent first calls wait for a single
  // initialization. The raw literal keeps line breaks, quotes and accents exactly as typed, so
  // reflowing or indenting it changes what the user reads. It begins right after the opening
  // parenthesis and ends right before the closing one, which leaves no blank line at either end. A
  // closing parenthesis followed at once by a double quote would end the text early. The update
  // line near the top is plain text too: clause 9 points to it, so change it along with the
  // wording.
  static const TextoLegal t{"Termos de Uso", R"(TERMOS DE USO — QUELTA GESTÃO
Última atualização: agosto de 2026

1. ACEITAÇÃO
Ao instalar ou usar o Quelta Zivozo, retaguarda do Quelta PDV, o usuário aceita estes Termos de Uso. Quem não concordar deve deixar de usar o sistema.

2. LICENÇA DE USO
2.1. É concedida ao cliente uma licença de uso não exclusiva e intransferível, pelo período contratado, para as empresas cadastradas na instalação.
2.2. Não é permitido copiar, revender, sublicenciar, descompilar ou modificar o sistema, salvo o que a lei permitir.

3. RESPONSABILIDADES DO CLIENTE
3.1. Manter em sigilo as senhas dos usuários e o certificado digital da empresa.
3.2. Conferir os dados fiscais, os preços e os cálculos antes de emitir documentos e cobranças.
3.3. Fazer e guardar cópias de segurança (backup) dos bancos de dados, que ficam no seu ambiente.
3.4. Usar o sistema de acordo com a legislação fiscal, trabalhista e de defesa do consumidor.

4. RESPONSABILIDADES DA QUELTA
4.1. Manter o sistema em funcionamento conforme descrito na documentação.
4.2. Corrigir os defeitos comunicados, em prazo compatível com a sua gravidade.
4.3. Informar pelas mensagens do sistema as mudanças relevantes.

5. SUPORTE E ATUALIZAÇÕES
O suporte é prestado pelos canais informados no contrato. As atualizações podem trazer funções novas e ajustes exigidos pela legislação.

6. LIMITAÇÃO DE RESPONSABILIDADE
A Quelta não responde por perdas decorrentes de dados informados incorretamente, de falta de backup, de falhas de equipamentos, da internet ou de serviços de terceiros (SEFAZ, bancos, prefeituras).

7. DADOS PESSOAIS
O tratamento de dados pessoais segue a Política de Privacidade, parte integrante destes Termos.

8. VIGÊNCIA E RESCISÃO
Estes Termos valem enquanto durar a licença. Encerrada a licença, o cliente mantém os seus bancos de dados.

9. ALTERAÇÕES
Estes Termos podem ser atualizados; a data da última atualização aparece no início do texto.

10. FORO
Fica eleito o foro da comarca do domicílio do cliente para dirimir questões sobre estes Termos.

Ao usar o sistema, o usuário declara ter lido e estar ciente destes Termos de Uso.)"};
  return t;
}

// Works like termos_de_uso but with its own static object, so either text can be requested alone
// and in any order. Clause 7 of the terms declares this policy part of them, which ties the two
// wordings together when one is edited.
const TextoLegal& politica_de_privacidade() {
  // The two members are filled by position, title first and text second. Both are strings, so
  // swapping them would still compile and show the whole policy as the title. The numbered clauses
  // are typed by hand, with no code that renumbers them or follows references between them. As in
  // the terms, the update line is part of the literal, and clause 10 tells the reader to look for
  // it at the start.
  static const TextoLegal t{"Política de Privacidade", R"(POLÍTICA DE PRIVACIDADE — QUELTA GESTÃO
Última atualização: agosto de 2026

1. INTRODUÇÃO
Esta Política explica como o Quelta Zivozo trata dados pessoais, conforme a Lei Geral de Proteção de Dados Pessoais (Lei nº 13.709/2018 — LGPD).

2. DADOS TRATADOS
2.1. Dados dos usuários do sistema: nome, login, e-mail, grupo de permissão e registros de acesso.
2.2. Dados dos clientes, fornecedores e demais pessoas cadastradas: nome, CPF ou CNPJ, endereços, telefones e e-mails.
2.3. Dados das operações: vendas, documentos comerciais, notas fiscais, títulos e pagamentos.

3. FINALIDADE DO TRATAMENTO
Os dados são tratados para a gestão comercial, fiscal e financeira da empresa: vender, emitir documentos fiscais, cobrar, controlar o estoque e cumprir obrigações legais.

4. BASE LEGAL
O tratamento se apoia na execução de contrato, no cumprimento de obrigação legal ou regulatória (em especial a fiscal) e no legítimo interesse da empresa, nos termos do art. 7º da LGPD.

5. ARMAZENAMENTO E SEGURANÇA
5.1. Os bancos de dados ficam no ambiente do cliente, nos computadores da empresa, em arquivos que só a conta do sistema operacional pode ler.
5.2. As senhas dos usuários são guardadas apenas como resumo criptográfico; nenhuma senha volta à tela.
5.3. Quando a sincronização está ativa, os dados vão ao servidor central escolhido pelo cliente, por conexão protegida.

6. COMPARTILHAMENTO
Os dados são compartilhados com as autoridades fiscais (SEFAZ, prefeituras, Receita Federal) na emissão de documentos, com bancos na cobrança e quando exigido por lei ou ordem judicial. Dados pessoais nunca são vendidos.

7. DIREITOS DO TITULAR (LGPD)
O titular pode pedir confirmação do tratamento, acesso, correção, anonimização, portabilidade e eliminação dos dados desnecessários, além de informações sobre o compartilhamento, nos termos do art. 18 da LGPD.

8. RETENÇÃO E ELIMINAÇÃO
Os dados são mantidos pelos prazos legais (em especial os fiscais, de no mínimo cinco anos) e eliminados ou anonimizados depois, salvo obrigação que exija a guarda.

9. ENCARREGADO (DPO) E CONTATO
Pedidos sobre dados pessoais são feitos pelos canais de suporte informados no contrato, que os encaminham ao encarregado pelo tratamento de dados.

10. ALTERAÇÕES
Esta Política pode ser atualizada; a data da última atualização aparece no início do texto.

Ao usar o sistema, o usuário declara estar ciente desta Política de Privacidade.)"};
  return t;
}

}  // namespace quelta::ajuda
